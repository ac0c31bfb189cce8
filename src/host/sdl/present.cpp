/*
 * Turns an indexed page and its colour table into the window's picture. Present first copies both,
 * works out whether anything is lit, then takes one of two paths: DrawOnCanvas scales on the CPU
 * into a surface that keeps its pixels, so unchanged rows can be skipped, while DrawByRenderer
 * goes through two textures and redraws everything. Both place the picture with LayoutFor and lay
 * a notice over it last. The copies also serve Differs and the row comparison, so after a failed
 * Present the caller must call DropTextures, or the next one would take undrawn rows as shown.
 */
#include "host/sdl/present.h"

#include <algorithm>
#include <cstring>

#include "host/machine/dac.h"

namespace host::sdl {
namespace {

// The page is shown 4:3 like a VGA monitor (pixels 1.2 times as tall as
// wide), or 16:10 with square pixels.
constexpr int kAspectWidth = 4;
constexpr int kAspectHeightVga = 3;
constexpr int kMaxPrescale = 8;

}  // namespace

// Fits the largest centred picture of the wanted aspect into the output, then picks each axis's
// factor. At 1920 x 1080 and 4:3 the height limits: w = (1080 * 4 + 1) / 3 = 1440, x = 240, and
// the factors are 5 across (1440 / 320 = 4.5, rounded up) and 6 down (5.4 rounded up).
Layout LayoutFor(int outputWidth, int outputHeight, bool squarePixels, int maxTextureSize) {
  const int64_t aw = squarePixels ? kScreenWidth : kAspectWidth;
  const int64_t ah = squarePixels ? kScreenHeight : kAspectHeightVga;
  Layout layout{};
  int64_t w = outputWidth, h = outputHeight;
  // Cross-multiplied to compare the aspects without division; in both branches half the divisor is
  // added so that the quotient rounds to nearest.
  if (w * ah <= h * aw) {
    h = (w * ah + aw / 2) / aw;
  } else {
    w = (h * aw + ah / 2) / ah;
  }
  // An output of no height would give a width of 0, and SharpScaler::Taps divides by the size.
  w = std::max<int64_t>(w, 1);
  h = std::max<int64_t>(h, 1);
  layout.picture = {static_cast<int>((outputWidth - w) / 2),
                    static_cast<int>((outputHeight - h) / 2), static_cast<int>(w),
                    static_cast<int>(h)};
  // Enlarge to at least the picture's size, so that the smooth step only
  // shrinks, by less than half, and blends at most one window pixel at each
  // edge between two of the page's pixels. Each axis on its own: a whole
  // multiple across then needs no smoothing at all.
  auto factor = [&](int64_t size, int64_t pageSize) {
    int64_t f = std::clamp<int64_t>((size + pageSize - 1) / pageSize, 1, kMaxPrescale);
    // A texture limit may lower the factor, never below 1: a limit of 1024 allows 1024 / 320 = 3
    // across. Zero means no limit.
    if (maxTextureSize > 0)
      f = std::max<int64_t>(1, std::min<int64_t>(f, maxTextureSize / pageSize));
    return static_cast<int>(f);
  };
  layout.prescaleX = factor(w, kScreenWidth);
  layout.prescaleY = factor(h, kScreenHeight);
  return layout;
}

namespace {

class WindowSurface : public Canvas {
 public:
  explicit WindowSurface(SDL_Window* window) : window_(window) {}
  SDL_Surface* Surface() override { return SDL_GetWindowSurface(window_); }
  bool Show(const SDL_Rect* rects, int count) override {
    return SDL_UpdateWindowSurfaceRects(window_, rects, count) == 0;
  }

 private:
  SDL_Window* window_;
};

}  // namespace

std::unique_ptr<Canvas> WindowCanvas(SDL_Window* window) {
  return std::make_unique<WindowSurface>(window);
}

bool CanvasSuits(SDL_Window* window) {
  // The scaler writes whole uint32_t pixels, so the format needs four bytes a pixel and no
  // palette.
  const Uint32 format = SDL_GetWindowPixelFormat(window);
  return format != SDL_PIXELFORMAT_UNKNOWN && SDL_BYTESPERPIXEL(format) == 4 &&
         !SDL_ISPIXELFORMAT_INDEXED(format);
}

Presenter::Presenter(SDL_Renderer* renderer, bool squarePixels)
    : renderer_(renderer), squarePixels_(squarePixels) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0)
    maxTextureSize_ = std::min(info.max_texture_width, info.max_texture_height);
}

Presenter::Presenter(std::unique_ptr<Canvas> canvas, bool squarePixels)
    : canvas_(std::move(canvas)), squarePixels_(squarePixels) {}

Presenter::~Presenter() { DropTextures(); }

// Needs the renderer still alive, so a presenter must go before its renderer. Clearing shownValid_
// and canvasShown_ too makes the next Present draw everything, on either path.
void Presenter::DropTextures() {
  if (page_) SDL_DestroyTexture(page_);
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  if (noticeTexture_) SDL_DestroyTexture(noticeTexture_);
  page_ = enlarged_ = noticeTexture_ = nullptr;
  enlargedX_ = enlargedY_ = noticeW_ = noticeH_ = 0;
  canvasShown_ = nullptr;
  shownValid_ = false;
}

bool Presenter::EnsureTextures(int prescaleX, int prescaleY) {
  if (!page_) {
    page_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kScreenWidth, kScreenHeight);
    if (!page_) return false;
    SDL_SetTextureScaleMode(page_, SDL_ScaleModeNearest);
  }
  // Only a new factor, after a resize for instance, needs another target; a failed creation leaves
  // enlarged_ null, so the next call tries again.
  if (!enlarged_ || enlargedX_ != prescaleX || enlargedY_ != prescaleY) {
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  kScreenWidth * prescaleX, kScreenHeight * prescaleY);
    if (!enlarged_) return false;
    SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    enlargedX_ = prescaleX;
    enlargedY_ = prescaleY;
  }
  return true;
}

bool Presenter::Differs(const uint8_t* page, const uint8_t* dac) const {
  return !shownValid_ || std::memcmp(shownPage_.data(), page, kPageBytes) != 0 ||
         std::memcmp(shownDac_.data(), dac, shownDac_.size()) != 0;
}

bool Presenter::Present(const uint8_t* page, const uint8_t* dac) {
  // In play most of the page often stays as it was: the canvas, which keeps
  // its pixels, needs only the rows that changed.
  ChangedRows changed{};
  // Rows can be compared alone only under the same colours: a changed colour alters pixels whose
  // page bytes did not change.
  const bool rowsKnown =
      canvas_ && shownValid_ && std::memcmp(shownDac_.data(), dac, shownDac_.size()) == 0;
  if (rowsKnown) {
    for (int y = 0; y < kScreenHeight; ++y) {
      const int at = y * kScreenWidth;
      changed[y] = std::memcmp(shownPage_.data() + at, page + at, kScreenWidth) != 0;
    }
  }
  // Take the whole page at once: what reaches the window is one moment's.
  std::memcpy(shownPage_.data(), page, kPageBytes);
  std::memcpy(shownDac_.data(), dac, shownDac_.size());
  shownValid_ = true;
  // An index may be non-zero and still black, so the test goes through the colour table, and stops
  // at the first lit pixel.
  bool lit[256];
  for (int i = 0; i < 256; ++i)
    lit[i] = (shownDac_[i * 3] | shownDac_[i * 3 + 1] | shownDac_[i * 3 + 2]) != 0;
  shownAnything_ = false;
  for (int i = 0; i < kPageBytes && !shownAnything_; ++i) shownAnything_ = lit[shownPage_[i]];
  if (canvas_) return DrawOnCanvas(rowsKnown ? &changed : nullptr);

  int outW = 0, outH = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0) return false;
  const Layout layout = LayoutFor(outW, outH, squarePixels_, maxTextureSize_);
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = 0xFF000000u | uint32_t(Expand6(shownDac_[i * 3])) << 16 |
                 uint32_t(Expand6(shownDac_[i * 3 + 1])) << 8 | Expand6(shownDac_[i * 3 + 2]);
  }
  if (!DrawByRenderer(layout, colours)) return false;
  SDL_RenderPresent(renderer_);
  return true;
}

// Draws shownPage_ into the canvas; `changed` null means every row. The colours are mapped to the
// surface's own format once per table entry, so the scaler only copies and mixes finished pixels.
bool Presenter::DrawOnCanvas(const ChangedRows* changed) {
  SDL_Surface* surface = canvas_->Surface();
  if (!surface || surface->format->BytesPerPixel != 4) return false;
  const Layout layout = LayoutFor(surface->w, surface->h, squarePixels_, 0);
  const SDL_Rect& r = layout.picture;
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = SDL_MapRGB(surface->format, Expand6(shownDac_[i * 3]),
                            Expand6(shownDac_[i * 3 + 1]), Expand6(shownDac_[i * 3 + 2]));
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  // The surface keeps its pixels between pictures: the bars beside the
  // picture need black only once for each surface and size.
  const bool whole = surface != canvasShown_ || surface->w != canvasW_ || surface->h != canvasH_;
  // A notice shown, or one shown last time, covers rows the page may not
  // have changed: the picture is scaled whole while there is one.
  if (whole || notice_ || noticeOnCanvas_) changed = nullptr;
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  // Configure must come before Scale, which uses its tables; for an unchanged size it returns at
  // once and keeps the scaled lines.
  scaler_.Configure(r.w, r.h, layout.prescaleX, layout.prescaleY);
  auto* at = static_cast<uint8_t*>(surface->pixels) + r.y * surface->pitch + r.x * 4;
  const auto& written = scaler_.Scale(shownPage_.data(), colours, reinterpret_cast<uint32_t*>(at),
                                      surface->pitch, changed);
  if (notice_) DrawNoticeOnCanvas(surface, r);
  noticeOnCanvas_ = notice_ != nullptr;
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  // Picture rows become window rows: a run {10, 15} in a picture at y = 40 becomes a rectangle at
  // y = 50, 5 high. With new bars the entire surface is shown.
  rects_.clear();
  if (whole) {
    rects_.push_back({0, 0, surface->w, surface->h});
  } else {
    for (const auto& rows : written)
      rects_.push_back({r.x, r.y + rows.first, r.w, rows.end - rows.first});
  }
  if (!rects_.empty() && !canvas_->Show(rects_.data(), static_cast<int>(rects_.size())))
    return false;
  // Noted only after Show worked, so a failure has the bars and picture drawn whole next time.
  canvasShown_ = surface;
  canvasW_ = surface->w;
  canvasH_ = surface->h;
  return true;
}

bool Presenter::DrawByRenderer(const Layout& layout, const uint32_t* colours) {
  if (!EnsureTextures(layout.prescaleX, layout.prescaleY)) return false;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(page_, nullptr, &pixels, &pitch) != 0) return false;
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    const uint8_t* src = shownPage_.data() + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) row[x] = colours[src[x]];
  }
  SDL_UnlockTexture(page_);
  // The window must be the target again before the clear below and on the error path, or later
  // drawing would land in enlarged_.
  SDL_SetRenderTarget(renderer_, enlarged_);
  if (SDL_RenderCopy(renderer_, page_, nullptr, nullptr) != 0) {
    SDL_SetRenderTarget(renderer_, nullptr);
    return false;
  }
  SDL_SetRenderTarget(renderer_, nullptr);
  // The window's back buffer cannot be relied on after a present, so the bars are cleared for each
  // picture.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  return SDL_RenderCopy(renderer_, enlarged_, nullptr, &layout.picture) == 0 &&
         DrawNoticeByRenderer(layout.picture);
}

// Runs while the caller holds the surface lock, after the page is scaled, since it overwrites the
// picture's pixels. The box is relative to the picture.
void Presenter::DrawNoticeOnCanvas(SDL_Surface* surface, const SDL_Rect& picture) {
  const Box box = notice_->BoxIn(picture.w, picture.h);
  if (box.w <= 0 || box.h <= 0) return;
  // Drawn in ARGB, then put into the surface's own format.
  noticePixels_.assign(static_cast<size_t>(box.w) * box.h, 0);
  notice_->Draw(noticePixels_.data(), box.w * 4, box.w, box.h, picture.w, picture.h, box.x, box.y);
  for (int y = 0; y < box.h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                            (picture.y + box.y + y) * surface->pitch) +
                picture.x + box.x;
    for (int x = 0; x < box.w; ++x) {
      const uint32_t argb = noticePixels_[static_cast<size_t>(y) * box.w + x];
      // The alpha byte is dropped: the box replaces the picture beneath it without blending.
      row[x] = SDL_MapRGB(surface->format, static_cast<uint8_t>(argb >> 16),
                          static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb));
    }
  }
}

// Having no notice, or an empty box, is success; false here would fail the whole present.
bool Presenter::DrawNoticeByRenderer(const SDL_Rect& picture) {
  if (!notice_) return true;
  const Box box = notice_->BoxIn(picture.w, picture.h);
  if (box.w <= 0 || box.h <= 0) return true;
  if (!noticeTexture_ || noticeW_ != box.w || noticeH_ != box.h) {
    if (noticeTexture_) SDL_DestroyTexture(noticeTexture_);
    noticeTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, box.w, box.h);
    if (!noticeTexture_) return false;
    noticeW_ = box.w;
    noticeH_ = box.h;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(noticeTexture_, nullptr, &pixels, &pitch) != 0) return false;
  notice_->Draw(static_cast<uint32_t*>(pixels), pitch, box.w, box.h, picture.w, picture.h, box.x,
                box.y);
  SDL_UnlockTexture(noticeTexture_);
  const SDL_Rect where{picture.x + box.x, picture.y + box.y, box.w, box.h};
  return SDL_RenderCopy(renderer_, noticeTexture_, nullptr, &where) == 0;
}

}  // namespace host::sdl
