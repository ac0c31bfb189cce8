// A short line of text the window shows over its picture for a moment
// (the volume, a saved screenshot). Drawn by the host into the scaled
// picture, never into the game's page; its letters are our own 5 x 7 font.
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

class Notice {
 public:
  static constexpr int64_t kShownNs = 2'000'000'000;

  void Show(std::string text, int64_t nowNs);
  bool Visible(int64_t nowNs) const { return !text_.empty() && nowNs < untilNs_; }
  int64_t UntilNs() const { return untilNs_; }
  const std::string& Text() const { return text_; }

  // Where the notice goes in a picture of this size.
  Box BoxIn(int pictureWidth, int pictureHeight) const;
  // Draws it into ARGB pixels that hold the part of the picture starting
  // at (originX, originY); whatever lies outside them is left out.
  void Draw(uint32_t* pixels, int pitchBytes, int width, int height, int pictureWidth,
            int pictureHeight, int originX = 0, int originY = 0) const;

 private:
  std::string text_;
  int64_t untilNs_ = 0;
};

}  // namespace host
