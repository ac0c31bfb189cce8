// Drawing straight on the screen in mode 13h: the mode set, clear, line,
// circle outline and border-bounded flood fill. Only the main menu uses them.
#pragma once

#include <cstdint>

namespace screens {

// The general screen-mode service: mode 13h with a cleared screen.
void ScreenMode13h();
void ClearScreen();
// Pixels off the screen are skipped.
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void DrawCircle(int16_t x, int16_t y, float radius, int16_t colour);
// Paints every pixel reachable from (x, y) through 4-neighbours without
// stepping on the border colour; border pixels are left as they are.
void FloodFill(int16_t x, int16_t y, int16_t paintColour, int16_t borderColour);

}  // namespace screens
