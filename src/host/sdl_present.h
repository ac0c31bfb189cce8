// The window's picture: the screen page through the colour table, scaled
// sharply to the window (whole-number nearest-neighbour, then one smooth
// step), at the aspect of a VGA monitor or with square pixels.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "host/host.h"
#include "host/notice.h"
#include "host/sdl_scaler.h"

namespace host::sdl {

// Where the picture goes in an output of the given size, and the whole
// factors the page is first enlarged by, across and down.
struct Layout {
  SDL_Rect picture;
  int prescaleX;
  int prescaleY;
};
Layout LayoutFor(int outputWidth, int outputHeight, bool squarePixels, int maxTextureSize);

// Where the scaling is done: by the renderer (a graphics card does it for
// nothing), or by our own loop (cheaper than a software renderer's).
enum class Scaling { kRenderer, kCpu };

class Presenter {
 public:
  Presenter(SDL_Renderer* renderer, bool squarePixels, Scaling scaling);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // True when the page or colour table differ from what was last shown.
  bool Differs(const uint8_t* page, const uint8_t* dac) const;
  // Shows a whole page; returns false with SDL's error if drawing failed.
  bool Present(const uint8_t* page, const uint8_t* dac);
  // The render targets were lost (device reset): make them again.
  void DropTextures();
  // True when the last page shown was not all black.
  bool ShownAnything() const { return shownAnything_; }
  // A notice to draw over the scaled picture from the next present on, or
  // none.
  void SetNotice(const Notice* notice) { notice_ = notice; }

 private:
  bool EnsureTextures(int prescaleX, int prescaleY);
  bool EnsurePicture(int width, int height);
  bool DrawByRenderer(const Layout& layout, const uint32_t* colours);
  bool DrawByCpu(const Layout& layout, const uint32_t* colours);
  bool DrawNoticeByRenderer(const SDL_Rect& picture);

  SDL_Renderer* renderer_;
  bool squarePixels_;
  Scaling scaling_;
  int maxTextureSize_ = 0;             // 0: the renderer sets no limit
  SDL_Texture* page_ = nullptr;        // the page in true colour, 320 x 200
  SDL_Texture* enlarged_ = nullptr;    // the page times whole factors
  int enlargedX_ = 0, enlargedY_ = 0;  // those factors
  SDL_Texture* picture_ = nullptr;     // the finished picture, scaled on the CPU
  int pictureW_ = 0, pictureH_ = 0;
  SharpScaler scaler_;
  std::array<uint8_t, kPageBytes> shownPage_;  // what the window shows now
  std::array<uint8_t, 768> shownDac_;
  bool shownValid_ = false;
  bool shownAnything_ = false;
  const Notice* notice_ = nullptr;
  SDL_Texture* noticeTexture_ = nullptr;  // the notice, when the renderer scales
  int noticeW_ = 0, noticeH_ = 0;
};

}  // namespace host::sdl
