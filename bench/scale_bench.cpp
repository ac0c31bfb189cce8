// The window's cost of a picture on the CPU: the page through the colour
// table, scaled sharply to the window's size, in the default window and in
// a 1920 x 1080 fullscreen (whose 4:3 picture is 1440 x 1080).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "host/sdl/present.h"
#include "host/sdl/scaler.h"

namespace {

void BM_SharpScale(benchmark::State& state) {
  const int outW = static_cast<int>(state.range(0)), outH = static_cast<int>(state.range(1));
  const auto layout = host::sdl::LayoutFor(outW, outH, false, 0);
  std::vector<uint8_t> page(host::kPageBytes);
  for (int i = 0; i < host::kPageBytes; ++i) page[i] = static_cast<uint8_t>((i / 7) ^ (i / 1013));
  uint32_t colours[256];
  for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | i * 0x010305u;
  const int w = layout.picture.w, h = layout.picture.h;
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  host::sdl::SharpScaler scaler;
  scaler.Configure(w, h, layout.prescaleX, layout.prescaleY);
  for (auto _ : state) {
    scaler.Scale(page.data(), colours, out.data(), w * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SharpScale)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})  // a handheld's screen
    ->Args({1280, 960})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
