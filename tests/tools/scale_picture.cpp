// The window's picture of a page at a window size, for comparing the
// browser's with it: reads the game's 320 x 200 picture as RGB bytes on
// standard input and writes the picture the window shows in a window of
// WIDTH x HEIGHT (its black bars left out), as RGB bytes, on standard output.
//   grimble_scale_picture WIDTH HEIGHT < picture.rgb > scaled.rgb
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "host/host.h"
#include "host/sdl/present.h"
#include "host/sdl/scaler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: grimble_scale_picture WIDTH HEIGHT < picture.rgb > scaled.rgb\n");
    return 2;
  }
  constexpr int kPixels = host::kScreenWidth * host::kScreenHeight;
  std::vector<unsigned char> rgb(kPixels * 3);
  if (std::fread(rgb.data(), 1, rgb.size(), stdin) != rgb.size()) {
    std::fprintf(stderr, "grimble_scale_picture: expected %d bytes of RGB\n", kPixels * 3);
    return 1;
  }
  // The page as indices into a colour table of the picture's own colours.
  std::map<uint32_t, uint8_t> index;
  std::vector<uint8_t> page(kPixels);
  uint32_t colours[256] = {};
  for (int i = 0; i < kPixels; ++i) {
    const uint32_t c = 0xFF000000u | rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
    auto [it, added] = index.try_emplace(c, static_cast<uint8_t>(index.size()));
    if (added && index.size() > 256) {
      std::fprintf(stderr, "grimble_scale_picture: more than 256 colours\n");
      return 1;
    }
    colours[it->second] = c;
    page[i] = it->second;
  }
  const host::sdl::Layout layout =
      host::sdl::LayoutFor(std::atoi(argv[1]), std::atoi(argv[2]), false, 0);
  host::sdl::SharpScaler scaler;
  scaler.Configure(layout.picture.w, layout.picture.h, layout.prescaleX, layout.prescaleY);
  std::vector<uint32_t> out(static_cast<size_t>(layout.picture.w) * layout.picture.h);
  scaler.Scale(page.data(), colours, out.data(), layout.picture.w * 4);
  for (const uint32_t c : out) {
    const unsigned char bytes[3] = {static_cast<unsigned char>(c >> 16),
                                    static_cast<unsigned char>(c >> 8),
                                    static_cast<unsigned char>(c)};
    std::fwrite(bytes, 1, 3, stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
