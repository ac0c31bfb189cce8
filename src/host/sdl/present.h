// The window's picture: the screen page through the colour table, scaled
// sharply to the window (whole-number nearest-neighbour, then one smooth
// step), at the aspect of a VGA monitor or with square pixels.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/desktop/notice.h"
#include "host/host.h"
#include "host/sdl/scaler.h"

namespace host::sdl {

// Where the picture goes in an output of the given size, and the whole
// factors the page is first enlarged by, across and down.
struct Layout {
  SDL_Rect picture;
  int prescaleX;
  int prescaleY;
};
Layout LayoutFor(int outputWidth, int outputHeight, bool squarePixels, int maxTextureSize);

// What the CPU scales into: a surface in the output's own 32-bit format,
// kept from one picture to the next, and the call that shows part of it.
class Canvas {
 public:
  virtual ~Canvas() = default;
  // The surface as it is now (a new one after a resize), or nullptr.
  virtual SDL_Surface* Surface() = 0;
  virtual bool Show(const SDL_Rect* rects, int count) = 0;
};
// The window's own surface: no texture for SDL to convert again.
std::unique_ptr<Canvas> WindowCanvas(SDL_Window* window);
// True when a window's pixels can be drawn by the CPU straight into them.
bool CanvasSuits(SDL_Window* window);

class Presenter {
 public:
  // Scaled by the renderer: a graphics card does it for nothing.
  Presenter(SDL_Renderer* renderer, bool squarePixels);
  // Scaled by our own loop straight into the canvas: cheaper than any
  // software renderer.
  Presenter(std::unique_ptr<Canvas> canvas, bool squarePixels);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // True when the page or colour table differ from what was last shown.
  bool Differs(const uint8_t* page, const uint8_t* dac) const;
  // Shows a whole page; returns false with SDL's error if drawing failed.
  bool Present(const uint8_t* page, const uint8_t* dac);
  // The render targets were lost (device reset): make them again.
  void DropTextures();
  // The window lost what it showed (exposed, resized): the next picture
  // draws all of it, black bars included.
  void Forget() { canvasShown_ = nullptr; }
  // True when the last page shown was not all black.
  bool ShownAnything() const { return shownAnything_; }
  // A notice to draw over the scaled picture from the next present on, or
  // none.
  void SetNotice(const Notice* notice) { notice_ = notice; }

 private:
  bool EnsureTextures(int prescaleX, int prescaleY);
  bool DrawByRenderer(const Layout& layout, const uint32_t* colours);
  bool DrawOnCanvas(const ChangedRows* changed);
  bool DrawNoticeByRenderer(const SDL_Rect& picture);
  void DrawNoticeOnCanvas(SDL_Surface* surface, const SDL_Rect& picture);

  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Canvas> canvas_;
  bool squarePixels_;
  int maxTextureSize_ = 0;              // 0: the renderer sets no limit
  SDL_Texture* page_ = nullptr;         // the page in true colour, 320 x 200
  SDL_Texture* enlarged_ = nullptr;     // the page times whole factors
  int enlargedX_ = 0, enlargedY_ = 0;   // those factors
  SDL_Surface* canvasShown_ = nullptr;  // the canvas surface whose black bars are drawn
  int canvasW_ = 0, canvasH_ = 0;
  SharpScaler scaler_;
  std::vector<SDL_Rect> rects_;                // the parts of the canvas shown again
  std::array<uint8_t, kPageBytes> shownPage_;  // what the window shows now
  std::array<uint8_t, 768> shownDac_;
  bool shownValid_ = false;
  bool shownAnything_ = false;
  const Notice* notice_ = nullptr;
  bool noticeOnCanvas_ = false;           // the canvas shows a notice over its picture
  SDL_Texture* noticeTexture_ = nullptr;  // the notice, when the renderer scales
  int noticeW_ = 0, noticeH_ = 0;
  std::vector<uint32_t> noticePixels_;  // the notice in ARGB, for a canvas
};

}  // namespace host::sdl
