// The drawing primitives: clipped blits, rotation, overlap test, rectangles.
// A sprite is its sheet and the byte position of its record in the sheet.
#pragma once

#include <cstdint>

#include "platform/sheets.h"
#include "platform/video.h"

namespace platform {

void PutSprite(Page page, int16_t x, int16_t y, const WordArray& sheet, int32_t recordPos);
// The transparent blit with its clipping at every edge.
void PutSpriteTransparentClipped(Page page, int16_t x, int16_t y, const WordArray& sheet,
                                 int32_t recordPos);
// Called for every particle of the game in every frame, most of them off
// the screen in a long game: a sprite wholly beyond the right or bottom edge
// is passed over here, without a call.
inline void PutSpriteTransparent(Page page, int16_t x, int16_t y, const WordArray& sheet,
                                 int32_t recordPos) {
  if (x > 319 || y > 199) return;
  PutSpriteTransparentClipped(page, x, y, sheet, recordPos);
}
// The box of the page the transparent blit of a sprite at (x, y) writes
// (and notes), clipped to the page; false when it writes nothing.
bool TransparentSpriteBox(int16_t x, int16_t y, const WordArray& sheet, int32_t recordPos,
                          PageRect& box);
// Lays the non-zero bytes of a w x h picture whose rows lie `pitch` apart
// on the page at (x, y); the box must lie on the page. Notes nothing.
void PutInk(Page page, int x, int y, const uint8_t* pixels, int pitch, int w, int h);
void PutSpriteRotated(Page page, int16_t x, int16_t y, int16_t angle, const WordArray& sheet,
                      int32_t recordPos);
int16_t SpritesCollide(int16_t xA, int16_t yA, const WordArray& sheetA, int32_t recordPosA,
                       int16_t xB, int16_t yB, const WordArray& sheetB, int32_t recordPosB);
void CopyRect(Page destPage, const uint8_t* srcPage, int16_t x1, int16_t y1, int16_t x2,
              int16_t y2);
void FillRect(Page page, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);

// A picture of any size kept beside the pages, drawn on as a page is and
// clipped at its own edges.
struct Area {
  uint8_t* pixels;
  int width, height;
};
void PutSpriteOn(const Area& area, int x, int y, const WordArray& sheet, int32_t recordPos);
void PutSpriteTransparentOn(const Area& area, int x, int y, const WordArray& sheet,
                            int32_t recordPos);
// Copies the page-sized window of the area whose top left is (x, y), which
// must lie wholly inside it, into the page.
void CopyAreaToPage(Page page, const Area& area, int x, int y);
// Only the box `rect` of that window, at the same place on the page.
void CopyAreaRectToPage(Page page, const Area& area, int x, int y, const PageRect& rect);

}  // namespace platform
