/*
 * Answers what a key on the SDL keyboard means to the emulated PC and to the window. One table,
 * built at compile time, gives each known key its scan code; the other functions pick out extra
 * codes, control characters, keys that type text and keys the window keeps. Nothing here holds
 * state, so the answers depend on the scancode and, for two of the functions, the modifiers.
 * Keyboard::KeyDown asks WindowKeyOf first and looks up a scan code only when the window has no
 * use for the key.
 */
#include "host/sdl_keymap.h"

#include <array>

#include "host/machine.h"

namespace host::sdl {
namespace {

// The high byte marks a key whose code follows an E0 prefix, which keeps it apart from the plain
// key with the same low byte: Enter is 0x1C, keypad Enter 0xE01C. Keyboard's Slot folds the mark
// into bit 7, so the low byte must stay below 0x80; 0xE01C lands in slot 0x9C.
constexpr uint16_t kE0 = 0xE000;

struct Entry {
  SDL_Scancode scancode;
  uint16_t code;
};

// A 105-key PC keyboard with the usual extra keys, in set-1 order.
constexpr Entry kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},  // the same position on ISO keyboards
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    // The keys that came with the 101-key keyboard send E0h first.
    {SDL_SCANCODE_AUDIOPREV, kE0 | 0x10},
    {SDL_SCANCODE_AUDIONEXT, kE0 | 0x19},
    {SDL_SCANCODE_KP_ENTER, kE0 | 0x1C},
    {SDL_SCANCODE_RCTRL, kE0 | 0x1D},
    {SDL_SCANCODE_MUTE, kE0 | 0x20},
    {SDL_SCANCODE_AUDIOPLAY, kE0 | 0x22},
    {SDL_SCANCODE_AUDIOSTOP, kE0 | 0x24},
    {SDL_SCANCODE_VOLUMEDOWN, kE0 | 0x2E},
    {SDL_SCANCODE_VOLUMEUP, kE0 | 0x30},
    {SDL_SCANCODE_KP_DIVIDE, kE0 | 0x35},
    {SDL_SCANCODE_PRINTSCREEN, kE0 | 0x37},
    {SDL_SCANCODE_RALT, kE0 | 0x38},
    {SDL_SCANCODE_HOME, kE0 | 0x47},
    {SDL_SCANCODE_UP, kE0 | 0x48},
    {SDL_SCANCODE_PAGEUP, kE0 | 0x49},
    {SDL_SCANCODE_LEFT, kE0 | 0x4B},
    {SDL_SCANCODE_RIGHT, kE0 | 0x4D},
    {SDL_SCANCODE_END, kE0 | 0x4F},
    {SDL_SCANCODE_DOWN, kE0 | 0x50},
    {SDL_SCANCODE_PAGEDOWN, kE0 | 0x51},
    {SDL_SCANCODE_INSERT, kE0 | 0x52},
    {SDL_SCANCODE_DELETE, kE0 | 0x53},
    {SDL_SCANCODE_LGUI, kE0 | 0x5B},
    {SDL_SCANCODE_RGUI, kE0 | 0x5C},
    {SDL_SCANCODE_APPLICATION, kE0 | 0x5D},
    {SDL_SCANCODE_POWER, kE0 | 0x5E},
    {SDL_SCANCODE_SLEEP, kE0 | 0x5F},
};

// 0 marks a key without a code; no real key has make code 0.
constexpr std::array<uint16_t, SDL_NUM_SCANCODES> BuildTable() {
  std::array<uint16_t, SDL_NUM_SCANCODES> table{};
  // Two keys may share a code, as with 0x2B, but a scancode listed twice would silently keep only
  // its later code.
  for (const Entry& e : kKeys) table[e.scancode] = e.code;
  return table;
}
constexpr std::array<uint16_t, SDL_NUM_SCANCODES> kTable = BuildTable();

}  // namespace

std::optional<uint16_t> SetOneCode(SDL_Scancode scancode) {
  // The range test must come before the table is indexed. A key missing from the list, such as
  // F13, gives no code, and Keyboard then ignores it.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES || kTable[scancode] == 0) return std::nullopt;
  return kTable[scancode];
}

// Main-row minus and equals also press the keypad's minus (0x4A) and plus (0x4E). KeyDown sends
// this code before the key's own and without a character, and KeyUp releases the two in the
// opposite order, so a change here affects both.
std::optional<uint16_t> StandInCode(SDL_Scancode scancode) {
  if (scancode == SDL_SCANCODE_MINUS) return 0x4A;
  if (scancode == SDL_SCANCODE_EQUALS) return 0x4E;
  return std::nullopt;
}

// Keyboard::Text passes on only characters 32 to 126, so these four have to travel with the key
// press itself. Both Enter keys give 13.
std::optional<uint8_t> ControlCharacter(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return 13;
    case SDL_SCANCODE_ESCAPE:
      return 27;
    case SDL_SCANCODE_BACKSPACE:
      return 8;
    case SDL_SCANCODE_TAB:
      return 9;
    default:
      return std::nullopt;
  }
}

// Tells the machine, along with the press, whether the key is one that types a printable
// character. The character itself arrives separately through Keyboard::Text.
bool TypesText(SDL_Scancode scancode, uint16_t modifiers) {
  switch (scancode) {
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_KP_MULTIPLY:
    case SDL_SCANCODE_KP_MINUS:
    case SDL_SCANCODE_KP_PLUS:
      return true;
    case SDL_SCANCODE_KP_0:
    case SDL_SCANCODE_KP_1:
    case SDL_SCANCODE_KP_2:
    case SDL_SCANCODE_KP_3:
    case SDL_SCANCODE_KP_4:
    case SDL_SCANCODE_KP_5:
    case SDL_SCANCODE_KP_6:
    case SDL_SCANCODE_KP_7:
    case SDL_SCANCODE_KP_8:
    case SDL_SCANCODE_KP_9:
    case SDL_SCANCODE_KP_PERIOD:
      // With Num Lock off these keys move the cursor and type nothing, so the same key gives a
      // different answer by modifier.
      return (modifiers & KMOD_NUM) != 0;
    case SDL_SCANCODE_NONUSBACKSLASH:
    case SDL_SCANCODE_INTERNATIONAL1:
    case SDL_SCANCODE_INTERNATIONAL3:
      return true;  // they type a character on the layouts that have them
    default: {
      const auto code = SetOneCode(scancode);
      const auto character = code ? machine::CharacterOfKey(*code) : std::nullopt;
      // Control characters below 32 do not count as text, since ControlCharacter covers them; a
      // key with no code or no character gives false as well.
      return character && *character >= 32;
    }
  }
}

// A key named here never reaches the game through KeyDown, so the table's codes for F9 to F12 go
// unused on that path. Adding a key takes it away from the game.
WindowKey WindowKeyOf(SDL_Scancode scancode, uint16_t modifiers) {
  const bool alt = (modifiers & KMOD_ALT) != 0;
  if (scancode == SDL_SCANCODE_F11) return WindowKey::kToggleFullscreen;
  // Either Alt key will do. Enter without Alt falls through to kNone and goes to the game as
  // usual.
  if (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER))
    return WindowKey::kToggleFullscreen;
  if (scancode == SDL_SCANCODE_F12) return WindowKey::kScreenshot;
  if (scancode == SDL_SCANCODE_F9) return WindowKey::kVolumeDown;
  if (scancode == SDL_SCANCODE_F10) return WindowKey::kVolumeUp;
  return WindowKey::kNone;
}

}  // namespace host::sdl
