/*
 * Checks how a 320 by 200 page of colour indices, with its table of six-bit components, ends up in
 * a window. The layout is tested as plain arithmetic; the other tests hand a page and a colour
 * table to a presenter that draws through SDL's software renderer into a memory surface, so no
 * window is needed and single pixels can be read back. Expected positions come from the same
 * LayoutFor that the first test pins to fixed numbers.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "host/host.h"
#include "host/image_files.h"
#include "host/sdl_present.h"

namespace {

using host::kScreenHeight;
using host::kScreenWidth;
using host::sdl::LayoutFor;
using host::sdl::Scaling;
constexpr Scaling kBothScalings[] = {Scaling::kRenderer, Scaling::kCpu};

// Each factor is the picture's size over the page's, rounded up and held to 8. At 1920x1080 the
// 4:3 picture is 1440 wide: 1440 / 320 = 4.5 gives 5, and 1080 / 200 = 5.4 gives 6. At 7680x4320
// the quotients 18 and 21.6 both become 8.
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
  // A limit of 1024 allows 3 * 320 = 960 columns but not 4 * 320 = 1280, while 5 * 200 = 1000 rows
  // still fit. The limit thus lowers one factor without touching the other; 0 in the cases above
  // sets no limit.
  const auto limited = LayoutFor(1280, 960, false, 1024);
  EXPECT_EQ(limited.prescaleX, 3) << "the renderer's texture limit";
  EXPECT_EQ(limited.prescaleY, 5);
}

// Renders a page into a surface the way the window shows it.
class Rendered {
 public:
  Rendered(int w, int h, bool square, const uint8_t* page, const uint8_t* dac,
           host::sdl::Scaling scaling) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    // The presenter lives only inside the constructor and is gone before its renderer is
    // destroyed. The picture stays in the surface, where At reads it.
    host::sdl::Presenter presenter(renderer_, square, scaling);
    ok_ = presenter.Present(page, dac);
  }
  // The renderer draws into the surface, so it has to go first.
  ~Rendered() {
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }
  bool ok() const { return ok_; }
  uint32_t At(int x, int y) const {
    // The pitch counts bytes and may include padding, so a row starts at y * pitch / 4 in 32-bit
    // pixels, not at y * w. The mask drops alpha, leaving 0xRRGGBB to compare with Rgb.
    return static_cast<const uint32_t*>(surface_->pixels)[y * surface_->pitch / 4 + x] & 0xFFFFFF;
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
    // The page uses only colours 1 and 2. Colour 0 stays black in the table, so a bar showing
    // through the picture matches neither.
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
          // The centre of page pixel x lies (x + 1/2) / 320 of the way across; doubling both sides
          // keeps this in integers. With a picture 1280 wide, x = 0 gives 2 and x = 1 gives 6.
          // Centres are where a pixel must keep its pure colour, since blending is allowed only at
          // edges.
          const int px = r.x + (2 * x + 1) * r.w / (2 * kScreenWidth);
          const int py = r.y + (2 * y + 1) * r.h / (2 * kScreenHeight);
          // Mismatches are counted, so a broken scaler reports one number per case and not up to
          // 64000 failures.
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

TEST(HostPresent, ScalesOnTheCpuAsTheRendererDoes) {
  // A page of every colour in runs of varied length.
  std::vector<uint8_t> page(host::kPageBytes);
  // The runs are at most a few pixels long, and the second term shifts the pattern from row to
  // row, so edges fall in both directions.
  for (int i = 0; i < host::kPageBytes; ++i) page[i] = static_cast<uint8_t>((i / 3) ^ (i / 997));
  std::array<uint8_t, 768> dac{};
  // The remainder keeps components within six bits, 0 to 63; entry 2, for instance, is 74 % 64 =
  // 10.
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
        // Blue, green and red are compared apart, because a difference of the packed values would
        // weigh red far above blue.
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
    // The widening is spelled out here and not taken from Rgb, which would share any error of
    // Expand6. The top two bits refill the bottom: 32 becomes 128 | 2 = 130, and 63 becomes 252 |
    // 3 = 255, full brightness.
    const uint32_t expected = uint32_t((v << 2) | (v >> 4)) << 16 |
                              uint32_t(((63 - v) << 2) | ((63 - v) >> 4)) << 8 |
                              uint32_t(((v / 2) << 2) | ((v / 2) >> 4));
    // At exactly twice the page's size, page pixel (v, 100) covers columns 2v and 2v + 1 of rows
    // 200 and 201; this reads its last corner.
    EXPECT_EQ(out.At(2 * v + 1, 201), expected) << "component " << v;
  }
}

TEST(HostPresent, NoticesAChangeOfPageOrColourTable) {
  Checkerboard board;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 400, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  {
    host::sdl::Presenter presenter(renderer, true, host::sdl::Scaling::kRenderer);
    EXPECT_TRUE(presenter.Differs(board.page.data(), board.dac.data())) << "nothing shown yet";
    ASSERT_TRUE(presenter.Present(board.page.data(), board.dac.data()));
    EXPECT_FALSE(presenter.Differs(board.page.data(), board.dac.data()));
    board.page[63999] = 7;
    EXPECT_TRUE(presenter.Differs(board.page.data(), board.dac.data())) << "last pixel";
    // Puts the checkerboard's own value back, 1 + (518 & 1) = 1, so that the next check depends on
    // the colour table alone. No pixel uses colour 255, yet a change to its blue still has to
    // count.
    board.page[63999] = 1 + ((319 + 199) & 1);
    board.dac[767] = 5;
    EXPECT_TRUE(presenter.Differs(board.page.data(), board.dac.data())) << "last colour";
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}

}  // namespace
