#include "screens/screen_draw.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/host.h"

namespace screens {
namespace {

constexpr int kWidth = host::kScreenWidth;
constexpr int kHeight = host::kScreenHeight;

void Plot(uint8_t* screen, int x, int y, uint8_t colour) {
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) screen[y * kWidth + x] = colour;
}

}  // namespace

void ScreenMode13h() {
  host::SetMode13h();
  ClearScreen();
}

void ClearScreen() {
  uint8_t* screen = host::ScreenPage();
  for (int i = 0; i < host::kPageBytes; ++i) screen[i] = 0;
}

void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  uint8_t* screen = host::ScreenPage();
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  int x = x1;
  int y = y1;
  int error = dx + dy;
  for (;;) {
    Plot(screen, x, y, static_cast<uint8_t>(colour));
    if (x == x2 && y == y2) break;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

void DrawCircle(int16_t x, int16_t y, float radius, int16_t colour) {
  // Midpoint circle: each step moves to a 4- or 8-neighbour of the last
  // point, and the octants meet, so the ring is closed for any fill.
  uint8_t* screen = host::ScreenPage();
  const uint8_t c = static_cast<uint8_t>(colour);
  const int r = static_cast<int>(std::lround(radius));
  int px = 0;
  int py = r;
  int decision = 1 - r;
  while (px <= py) {
    const int points[8][2] = {{px, py}, {-px, py}, {px, -py}, {-px, -py},
                              {py, px}, {-py, px}, {py, -px}, {-py, -px}};
    for (const auto& p : points) Plot(screen, x + p[0], y + p[1], c);
    ++px;
    if (decision < 0) {
      decision += 2 * px + 1;
    } else {
      --py;
      decision += 2 * (px - py) + 1;
    }
  }
}

void FloodFill(int16_t x, int16_t y, int16_t paintColour, int16_t borderColour) {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
  uint8_t* screen = host::ScreenPage();
  const uint8_t paint = static_cast<uint8_t>(paintColour);
  const uint8_t border = static_cast<uint8_t>(borderColour);
  // Pixels already of the paint colour are passed through, not treated as
  // an edge, so the fill needs its own record of where it has been. The
  // menu fills its cursor on every pass of its loop: each fill gets a new
  // stamp instead of clearing the whole record.
  static std::array<uint16_t, host::kPageBytes> seenIn{};
  static uint16_t stamp = 0;
  if (++stamp == 0) {
    seenIn.fill(0);
    stamp = 1;
  }
  static std::vector<int> pending;
  pending.clear();
  pending.push_back(y * kWidth + x);
  while (!pending.empty()) {
    const int at = pending.back();
    pending.pop_back();
    if (seenIn[at] == stamp || screen[at] == border) continue;
    seenIn[at] = stamp;
    screen[at] = paint;
    const int px = at % kWidth;
    const int py = at / kWidth;
    if (px > 0) pending.push_back(at - 1);
    if (px < kWidth - 1) pending.push_back(at + 1);
    if (py > 0) pending.push_back(at - kWidth);
    if (py < kHeight - 1) pending.push_back(at + kWidth);
  }
}

}  // namespace screens
