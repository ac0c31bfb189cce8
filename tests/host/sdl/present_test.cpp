#include "host/sdl/present.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

#include "host/desktop/notice.h"
#include "host/host.h"
#include "host/machine/dac.h"

namespace {

using host::kScreenHeight;
using host::kScreenWidth;
using host::sdl::LayoutFor;
// Scaled by SDL's software renderer through textures, or by our own loop
// straight into the output surface.
enum class Scaling { kRenderer, kCpu };
constexpr Scaling kBothScalings[] = {Scaling::kRenderer, Scaling::kCpu};

// A surface the presenter scales into, as into a window's.
class SurfaceCanvas : public host::sdl::Canvas {
 public:
  explicit SurfaceCanvas(SDL_Surface* surface) : surface_(surface) {}
  SDL_Surface* Surface() override { return surface_; }
  bool Show(const SDL_Rect*, int) override { return true; }

 private:
  SDL_Surface* surface_;
};

TEST(HostPresent, FitsThePictureAtItsAspectAndEnlargesByAWholeFactorFirst) {
  struct Case {
    int w, h;
    bool square;
    SDL_Rect picture;
    int prescaleX, prescaleY;
  };
  const Case cases[] = {
      {1280, 960, false, {0, 0, 1280, 960}, 4, 5},  // 4:3 exactly: rows 4.8 pixels tall
      {320, 240, false, {0, 0, 320, 240}, 1, 2},
      {1920, 1080, false, {240, 0, 1440, 1080}, 5, 6},  // bars left and right
      {1000, 1000, false, {0, 125, 1000, 750}, 4, 4},   // bars above and below
      {640, 400, true, {0, 0, 640, 400}, 2, 2},         // square pixels, a whole multiple
      {1920, 1080, true, {96, 0, 1728, 1080}, 6, 6},
      {321, 201, true, {0, 0, 321, 201}, 2, 2},
      {7680, 4320, false, {960, 0, 5760, 4320}, 8, 8},  // the factors stay bounded
  };
  for (const Case& c : cases) {
    const auto layout = LayoutFor(c.w, c.h, c.square, 0);
    EXPECT_EQ(layout.picture.x, c.picture.x) << c.w << "x" << c.h;
    EXPECT_EQ(layout.picture.y, c.picture.y) << c.w << "x" << c.h;
    EXPECT_EQ(layout.picture.w, c.picture.w) << c.w << "x" << c.h;
    EXPECT_EQ(layout.picture.h, c.picture.h) << c.w << "x" << c.h;
    EXPECT_EQ(layout.prescaleX, c.prescaleX) << c.w << "x" << c.h;
    EXPECT_EQ(layout.prescaleY, c.prescaleY) << c.w << "x" << c.h;
  }
  const auto limited = LayoutFor(1280, 960, false, 1024);
  EXPECT_EQ(limited.prescaleX, 3) << "the renderer's texture limit";
  EXPECT_EQ(limited.prescaleY, 5);
}

// Renders a page into a surface the way the window shows it.
class Rendered {
 public:
  Rendered(int w, int h, bool square, const uint8_t* page, const uint8_t* dac, Scaling scaling,
           Uint32 format = SDL_PIXELFORMAT_ARGB8888) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    // What was there before: the picture must cover it or paint it black.
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 99, 99, 99));
    if (scaling == Scaling::kRenderer) {
      renderer_ = SDL_CreateSoftwareRenderer(surface_);
      host::sdl::Presenter presenter(renderer_, square);
      ok_ = presenter.Present(page, dac);
    } else {
      host::sdl::Presenter presenter(std::make_unique<SurfaceCanvas>(surface_), square);
      ok_ = presenter.Present(page, dac);
    }
  }
  ~Rendered() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }
  bool ok() const { return ok_; }
  // The pixel as 0xRRGGBB, whatever the surface's format.
  uint32_t At(int x, int y) const {
    const uint32_t p = static_cast<const uint32_t*>(surface_->pixels)[y * surface_->pitch / 4 + x];
    uint8_t r, g, b;
    SDL_GetRGB(p, surface_->format, &r, &g, &b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
  }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool ok_ = false;
};

uint32_t Rgb(const uint8_t* dac, int colour) {
  return uint32_t(host::Expand6(dac[colour * 3])) << 16 |
         uint32_t(host::Expand6(dac[colour * 3 + 1])) << 8 | host::Expand6(dac[colour * 3 + 2]);
}

// The hardest picture for a scaler: every pixel differs from its neighbours.
struct Checkerboard {
  std::vector<uint8_t> page = std::vector<uint8_t>(host::kPageBytes);
  std::array<uint8_t, 768> dac{};
  Checkerboard() {
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) page[y * kScreenWidth + x] = 1 + ((x + y) & 1);
    const uint8_t one[3] = {63, 0, 21}, two[3] = {10, 42, 1};
    std::copy(one, one + 3, dac.begin() + 3);
    std::copy(two, two + 3, dac.begin() + 6);
  }
};

TEST(HostPresent, ShowsEveryPixelInItsColourAndWithSharpEdgesAtAnySize) {
  const Checkerboard board;
  struct Case {
    int w, h;
    bool square;
  };
  // From twice the page's size up: below that a pixel cannot keep its own
  // window pixel in every row.
  const Case cases[] = {{1280, 960, false}, {1000, 700, false}, {1920, 1080, false},
                        {640, 480, false},  {640, 400, true},   {1111, 777, true}};
  for (const Scaling scaling : kBothScalings) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.square ? " square" : "")
                                      << (scaling == Scaling::kCpu ? " on the CPU" : ""));
      const Rendered out(c.w, c.h, c.square, board.page.data(), board.dac.data(), scaling);
      ASSERT_TRUE(out.ok()) << SDL_GetError();
      const SDL_Rect r = LayoutFor(c.w, c.h, c.square, 0).picture;
      int wrong = 0;
      for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
          const int px = r.x + (2 * x + 1) * r.w / (2 * kScreenWidth);
          const int py = r.y + (2 * y + 1) * r.h / (2 * kScreenHeight);
          wrong += out.At(px, py) != Rgb(board.dac.data(), board.page[y * kScreenWidth + x]);
        }
      }
      EXPECT_EQ(wrong, 0) << "pixel centres not in their own colour";
      // Across the picture, each edge between two pixels blends at most one
      // pixel of the window: crisp, not smeared.
      int blended = 0;
      const int midY = r.y + r.h / 2 + 1, midX = r.x + r.w / 2 + 1;
      const uint32_t a = Rgb(board.dac.data(), 1), b = Rgb(board.dac.data(), 2);
      for (int x = r.x; x < r.x + r.w; ++x) blended += out.At(x, midY) != a && out.At(x, midY) != b;
      EXPECT_LE(blended, kScreenWidth) << "across a row";
      blended = 0;
      for (int y = r.y; y < r.y + r.h; ++y) blended += out.At(midX, y) != a && out.At(midX, y) != b;
      EXPECT_LE(blended, kScreenHeight) << "down a column";
      if (r.x > 0) {
        EXPECT_EQ(out.At(r.x - 1, c.h / 2), 0u) << "the bars beside are black";
      }
      if (r.y > 0) {
        EXPECT_EQ(out.At(c.w / 2, r.y - 1), 0u) << "the bars above are black";
      }
    }
  }
}

// A handheld's 640 x 480 screen, filled: every page column two screen
// columns, unblended; every page row 2.4 screen rows as on a VGA monitor,
// at least one whole row of its own and at most one shared with each
// neighbour, and no more than one screen row in three shared (the page
// enlarged three times down, then smoothed to 480: as a monitor's rows
// fall, each of 2.4 screen rows).
TEST(HostPresent, FillsA640x480ScreenTwiceAcrossWithTheRowsOfAVgaMonitor) {
  const auto layout = LayoutFor(640, 480, false, 0);
  EXPECT_EQ(layout.picture.x, 0);
  EXPECT_EQ(layout.picture.y, 0);
  EXPECT_EQ(layout.picture.w, 640);
  EXPECT_EQ(layout.picture.h, 480);
  std::array<uint8_t, 768> dac{};
  for (int c = 0; c < 3; ++c) dac[3 + c] = 63;  // colour 1 white, 0 black
  dac[6] = 40, dac[7] = 9, dac[8] = 30;         // and 2 and 3 two others
  dac[9] = 5, dac[10] = 50, dac[11] = 17;
  std::vector<uint8_t> columns(host::kPageBytes), rows(host::kPageBytes);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      columns[y * kScreenWidth + x] = static_cast<uint8_t>(x % 4);
      rows[y * kScreenWidth + x] = static_cast<uint8_t>(y & 1);
    }
  }
  for (const Scaling scaling : kBothScalings) {
    SCOPED_TRACE(scaling == Scaling::kCpu ? "on the CPU" : "by the renderer");
    const Rendered across(640, 480, false, columns.data(), dac.data(), scaling);
    ASSERT_TRUE(across.ok()) << SDL_GetError();
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) wrong += across.At(x, y) != Rgb(dac.data(), (x / 2) % 4);
    EXPECT_EQ(wrong, 0) << "screen pixels not in their page column's colour";

    // Down: the share of white in each screen row says which of two
    // neighbouring page rows it shows, and how much of each.
    const Rendered down(640, 480, false, rows.data(), dac.data(), scaling);
    ASSERT_TRUE(down.ok()) << SDL_GetError();
    std::vector<double> height(kScreenHeight, 0);
    std::vector<int> own(kScreenHeight, 0);
    int row = 0;  // the page row the screen rows above ended with
    int shared = 0;
    for (int y = 0; y < 480; ++y) {
      ASSERT_EQ(down.At(0, y), down.At(639, y)) << "row " << y << " is not one colour";
      const double white = (down.At(320, y) >> 16) / 255.0;
      const double ofRow = row % 2 ? white : 1 - white;
      if (ofRow > 0.99) {
        height[row] += 1;
        ++own[row];
        continue;
      }
      ASSERT_LT(row + 1, kScreenHeight) << "screen row " << y;
      height[row] += ofRow;
      height[row + 1] += 1 - ofRow;
      shared += ofRow >= 0.01;
      own[row + 1] += ofRow < 0.01;
      ++row;
    }
    EXPECT_EQ(row, kScreenHeight - 1) << "every page row shown, in order";
    EXPECT_LE(shared, 480 / 3) << "screen rows shared by two page rows";
    for (int y = 0; y < kScreenHeight; ++y) {
      EXPECT_GE(own[y], 1) << "page row " << y << ": a whole screen row at least";
      EXPECT_NEAR(height[y], 2.4, 0.2) << "page row " << y;
    }
  }
}

TEST(HostPresent, ScalesOnTheCpuAsTheRendererDoes) {
  // A page of every colour in runs of varied length.
  std::vector<uint8_t> page(host::kPageBytes);
  for (int i = 0; i < host::kPageBytes; ++i) page[i] = static_cast<uint8_t>((i / 3) ^ (i / 997));
  std::array<uint8_t, 768> dac{};
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 37) % 64);
  for (const auto& [w, h, square] :
       {std::tuple{1280, 960, false}, {1111, 777, false}, {2560, 1440, true}}) {
    const Rendered byRenderer(w, h, square, page.data(), dac.data(), Scaling::kRenderer);
    const Rendered byCpu(w, h, square, page.data(), dac.data(), Scaling::kCpu);
    // The two round their blends differently; a picture shifted by even one
    // window pixel would differ by far more at the edges.
    int worst = 0;
    double sum = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t a = byRenderer.At(x, y), b = byCpu.At(x, y);
        for (int shift : {0, 8, 16}) {
          const int d = std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
          worst = std::max(worst, d);
          sum += d;
        }
      }
    }
    EXPECT_LE(worst, 16) << w << "x" << h << ": the largest difference of a component";
    EXPECT_LT(sum / (3.0 * w * h), 0.5) << w << "x" << h << ": the mean difference";
  }
}

TEST(HostPresent, ShowsColourTableComponentsWidenedToEightBits) {
  std::vector<uint8_t> page(host::kPageBytes, 0);
  std::array<uint8_t, 768> dac{};
  // Each column another colour: v, 63 - v and v / 2 for v = 0..63.
  for (int x = 0; x < kScreenWidth; ++x)
    page[100 * kScreenWidth + x] = static_cast<uint8_t>(x % 64);
  for (int v = 0; v < 64; ++v) {
    dac[v * 3] = static_cast<uint8_t>(v);
    dac[v * 3 + 1] = static_cast<uint8_t>(63 - v);
    dac[v * 3 + 2] = static_cast<uint8_t>(v / 2);
  }
  const Rendered out(640, 400, true, page.data(), dac.data(), Scaling::kCpu);
  ASSERT_TRUE(out.ok()) << SDL_GetError();
  for (int v = 0; v < 64; ++v) {
    const uint32_t expected = uint32_t((v << 2) | (v >> 4)) << 16 |
                              uint32_t(((63 - v) << 2) | ((63 - v) >> 4)) << 8 |
                              uint32_t(((v / 2) << 2) | ((v / 2) >> 4));
    EXPECT_EQ(out.At(2 * v + 1, 201), expected) << "component " << v;
  }
}

TEST(HostPresent, NoticesAChangeOfPageOrColourTable) {
  Checkerboard board;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 400, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  {
    host::sdl::Presenter presenter(renderer, true);
    EXPECT_TRUE(presenter.Differs(board.page.data(), board.dac.data())) << "nothing shown yet";
    ASSERT_TRUE(presenter.Present(board.page.data(), board.dac.data()));
    EXPECT_FALSE(presenter.Differs(board.page.data(), board.dac.data()));
    board.page[63999] = 7;
    EXPECT_TRUE(presenter.Differs(board.page.data(), board.dac.data())) << "last pixel";
    board.page[63999] = 1 + ((319 + 199) & 1);
    board.dac[767] = 5;
    EXPECT_TRUE(presenter.Differs(board.page.data(), board.dac.data())) << "last colour";
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

// The scaler the window used before it drew straight into its own pixels,
// kept as it was: the picture the faster one must match exactly.
std::vector<uint32_t> ReferencePicture(int outW, int outH, bool square, const uint8_t* page,
                                       const uint8_t* dac) {
  struct Tap {
    int first, second, weight;
  };
  auto taps = [](int size, int pageSize, int factor) {
    std::vector<Tap> out(size);
    const int enlarged = pageSize * factor;
    const double step = static_cast<double>(enlarged) / size;
    for (int i = 0; i < size; ++i) {
      const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, enlarged - 1.0);
      const int left = static_cast<int>(std::floor(at));
      const int right = std::min(left + 1, enlarged - 1);
      Tap tap{left / factor, right / factor, 0};
      if (tap.first != tap.second) tap.weight = static_cast<int>(std::lround((at - left) * 256.0));
      if (tap.weight == 0) tap.second = tap.first;
      if (tap.weight == 256) tap = {tap.second, tap.second, 0};
      out[i] = tap;
    }
    return out;
  };
  auto mix = [](uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t g = (((a & 0x0000FF00u) * v + (b & 0x0000FF00u) * w) >> 8) & 0x0000FF00u;
    return rb | g;
  };
  const auto layout = LayoutFor(outW, outH, square, 0);
  const SDL_Rect& r = layout.picture;
  const auto across = taps(r.w, kScreenWidth, layout.prescaleX);
  const auto down = taps(r.h, kScreenHeight, layout.prescaleY);
  std::vector<uint32_t> lines(static_cast<size_t>(r.w) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < r.w; ++x) {
      const Tap& t = across[x];
      const uint32_t a = Rgb(dac, page[y * kScreenWidth + t.first]);
      lines[y * r.w + x] =
          t.weight ? mix(a, Rgb(dac, page[y * kScreenWidth + t.second]), t.weight) : a;
    }
  }
  std::vector<uint32_t> out(static_cast<size_t>(outW) * outH, 0);
  for (int y = 0; y < r.h; ++y) {
    const Tap& t = down[y];
    for (int x = 0; x < r.w; ++x) {
      const uint32_t a = lines[t.first * r.w + x];
      out[(r.y + y) * outW + r.x + x] = t.weight ? mix(a, lines[t.second * r.w + x], t.weight) : a;
    }
  }
  return out;
}

TEST(HostPresent, ScalesOnTheCpuPixelForPixelAsTheEarlierScalerDid) {
  std::vector<uint8_t> page(host::kPageBytes);
  for (int i = 0; i < host::kPageBytes; ++i) page[i] = static_cast<uint8_t>((i / 3) ^ (i / 997));
  std::array<uint8_t, 768> dac{};
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 37) % 64);
  struct Case {
    int w, h;
    bool square;
    Uint32 format;
  };
  const Case cases[] = {
      {1280, 960, false, SDL_PIXELFORMAT_RGB888},     // the default window, as X11 gives it
      {1920, 1080, false, SDL_PIXELFORMAT_RGB888},    // fullscreen: bars left and right
      {1000, 1000, false, SDL_PIXELFORMAT_ARGB8888},  // bars above and below
      {1111, 777, false, SDL_PIXELFORMAT_ABGR8888},   // blended columns and rows, red and blue
                                                      // swapped
      {640, 480, false, SDL_PIXELFORMAT_RGB888},
      {320, 240, false, SDL_PIXELFORMAT_RGB888},
      {640, 400, true, SDL_PIXELFORMAT_RGB888},  // square pixels, a whole multiple
      {1920, 1080, true, SDL_PIXELFORMAT_BGRA8888},
      {1111, 777, true, SDL_PIXELFORMAT_RGB888},
      {321, 201, true, SDL_PIXELFORMAT_RGB888},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.square ? " square" : "") << " "
                                    << SDL_GetPixelFormatName(c.format));
    const Rendered out(c.w, c.h, c.square, page.data(), dac.data(), Scaling::kCpu, c.format);
    ASSERT_TRUE(out.ok()) << SDL_GetError();
    const std::vector<uint32_t> expected =
        ReferencePicture(c.w, c.h, c.square, page.data(), dac.data());
    int wrong = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        if (out.At(x, y) == expected[y * c.w + x]) continue;
        if (wrong++ == 0) firstX = x, firstY = y;
      }
    }
    EXPECT_EQ(wrong, 0) << "first at " << firstX << "," << firstY;
  }
}

// A window made larger or smaller gets a new surface: the old picture must
// not show through the bars of the new layout.
TEST(HostPresent, PaintsTheBarsBlackAgainWhenTheWindowChangesSize) {
  const Checkerboard board;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGB888);
  struct Swappable : host::sdl::Canvas {
    SDL_Surface* now = nullptr;
    SDL_Surface* Surface() override { return now; }
    bool Show(const SDL_Rect*, int) override { return true; }
  };
  auto owned = std::make_unique<Swappable>();
  owned->now = surface;
  Swappable* swappable = owned.get();
  host::sdl::Presenter presenter(std::move(owned), false);
  ASSERT_TRUE(presenter.Present(board.page.data(), board.dac.data()));
  // The same memory shown at another size, as a resize may hand back.
  SDL_Surface* tall = SDL_CreateRGBSurfaceWithFormatFrom(surface->pixels, 1000, 1000, 32, 4000,
                                                         SDL_PIXELFORMAT_RGB888);
  swappable->now = tall;
  ASSERT_TRUE(presenter.Present(board.page.data(), board.dac.data()));
  const auto* px = static_cast<const uint32_t*>(tall->pixels);
  int lit = 0;
  for (int y = 0; y < 125; ++y)
    for (int x = 0; x < 1000; ++x) lit += (px[y * 1000 + x] & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 0) << "the bar above";
  SDL_FreeSurface(tall);
  SDL_FreeSurface(surface);
}

// Showing a page after another redraws only the rows that changed, and the
// window then holds exactly the picture of the new page.
TEST(HostPresent, RedrawsOnlyTheChangedRowsAndEndsWithTheNewPicture) {
  std::vector<uint8_t> page(host::kPageBytes);
  for (int i = 0; i < host::kPageBytes; ++i) page[i] = static_cast<uint8_t>((i / 3) ^ (i / 997));
  std::array<uint8_t, 768> dac{};
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 37) % 64);
  struct Recording : host::sdl::Canvas {
    SDL_Surface* surface = nullptr;
    std::vector<SDL_Rect> shown;
    SDL_Surface* Surface() override { return surface; }
    bool Show(const SDL_Rect* rects, int count) override {
      shown.assign(rects, rects + count);
      return true;
    }
  };
  constexpr int kW = 1111, kH = 777;  // blended rows and columns
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
  auto owned = std::make_unique<Recording>();
  owned->surface = surface;
  Recording* canvas = owned.get();
  host::sdl::Presenter presenter(std::move(owned), false);
  ASSERT_TRUE(presenter.Present(page.data(), dac.data()));
  ASSERT_EQ(canvas->shown.size(), 1u);
  EXPECT_EQ(canvas->shown[0].h, kH) << "the first picture shows the whole window";

  auto matches = [&] {
    const std::vector<uint32_t> expected = ReferencePicture(kW, kH, false, page.data(), dac.data());
    const auto* px = static_cast<const uint32_t*>(surface->pixels);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        wrong += (px[y * surface->pitch / 4 + x] & 0xFFFFFF) != expected[y * kW + x];
    return wrong;
  };
  // A mark moves in rows 50..52 and the last row changes: two bands.
  for (int x = 10; x < 30; ++x) page[51 * kScreenWidth + x] ^= 0x55;
  page[50 * kScreenWidth + 100] ^= 1;
  page[52 * kScreenWidth + 300] ^= 1;
  page[199 * kScreenWidth + 5] ^= 1;
  ASSERT_TRUE(presenter.Present(page.data(), dac.data()));
  EXPECT_EQ(matches(), 0);
  const SDL_Rect picture = LayoutFor(kW, kH, false, 0).picture;
  ASSERT_EQ(canvas->shown.size(), 2u);
  const double rowHeight = picture.h / 200.0;
  for (const SDL_Rect& r : canvas->shown) EXPECT_LE(r.h, 4 * rowHeight + 2);
  EXPECT_LE(canvas->shown[0].y, picture.y + 50 * rowHeight);
  EXPECT_GE(canvas->shown[0].y + canvas->shown[0].h, picture.y + 53 * rowHeight);
  EXPECT_EQ(canvas->shown[1].y + canvas->shown[1].h, picture.y + picture.h);

  // Another colour table redraws it all.
  dac[3 * page[0]] ^= 8;
  ASSERT_TRUE(presenter.Present(page.data(), dac.data()));
  EXPECT_EQ(matches(), 0);
  ASSERT_EQ(canvas->shown.size(), 1u);
  EXPECT_EQ(canvas->shown[0].h, picture.h);
  SDL_FreeSurface(surface);
}

// A notice over the picture is drawn in the canvas's own format, and when it
// goes the picture under it comes back, though the page did not change.
TEST(HostPresent, DrawsANoticeOverThePictureAndTakesItAwayAgain) {
  std::vector<uint8_t> page(host::kPageBytes);
  for (int i = 0; i < host::kPageBytes; ++i) page[i] = static_cast<uint8_t>((i / 3) ^ (i / 997));
  std::array<uint8_t, 768> dac{};
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 37) % 64);
  constexpr int kW = 1280, kH = 960;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ABGR8888);
  host::sdl::Presenter presenter(std::make_unique<SurfaceCanvas>(surface), false);
  host::Notice notice;
  notice.Show("VOLUME 50%", 0);
  const host::Box box = notice.BoxIn(kW, kH);
  std::vector<uint32_t> argb(static_cast<size_t>(kW) * kH, 0);
  notice.Draw(argb.data(), kW * 4, kW, kH, kW, kH);
  auto at = [&](int x, int y) {
    uint8_t r, g, b;
    SDL_GetRGB(static_cast<const uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x],
               surface->format, &r, &g, &b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
  };
  ASSERT_TRUE(presenter.Present(page.data(), dac.data()));
  presenter.SetNotice(&notice);
  ASSERT_TRUE(presenter.Present(page.data(), dac.data()));
  int wrong = 0;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) wrong += at(x, y) != (argb[y * kW + x] & 0xFFFFFF);
  EXPECT_EQ(wrong, 0) << "the notice";
  presenter.SetNotice(nullptr);
  ASSERT_TRUE(presenter.Present(page.data(), dac.data()));
  const std::vector<uint32_t> expected = ReferencePicture(kW, kH, false, page.data(), dac.data());
  wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) wrong += at(x, y) != expected[y * kW + x];
  EXPECT_EQ(wrong, 0) << "the picture without it";
  SDL_FreeSurface(surface);
}

}  // namespace
