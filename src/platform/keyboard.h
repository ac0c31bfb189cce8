// The game's own keyboard handler: a table of held keys by scan code.
#pragma once

#include <cstdint>

namespace platform {

// Set-1 make codes the game asks for.
namespace key {
constexpr int16_t kEsc = 1;
constexpr int16_t kTab = 15;
constexpr int16_t kY = 21;
constexpr int16_t kEnter = 28;
constexpr int16_t kA = 30;
constexpr int16_t kN = 49;
constexpr int16_t kPeriod = 52;
constexpr int16_t kUp = 72;
constexpr int16_t kKeypadMinus = 74;
constexpr int16_t kLeft = 75;
constexpr int16_t kRight = 77;
constexpr int16_t kKeypadPlus = 78;
constexpr int16_t kDown = 80;
}  // namespace key

void KeyboardOn();
void KeyboardOff();
// 1 while the key is held, else 0; 0 for codes outside 0..127.
int16_t KeyDown(int16_t scanCode);

// The polling waits of the screens, yielding to the machine on every pass.
void WaitKeyReleased(int16_t scanCode);
void WaitKeyPressed(int16_t scanCode);

}  // namespace platform
