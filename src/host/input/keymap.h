// The PC keyboard's set-1 codes of the keys both real-time hosts see: one
// table, looked up by the SDL scancode in the window and by the DOM
// KeyboardEvent.code in the browser.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host::keymap {

// The set-1 make code (+ 0xE000 for keys sent after E0h) of a key by its
// USB HID keyboard usage, the number SDL uses as its scancode (SDL's own
// numbers above 255 for the media keys). Empty for keys a PC keyboard
// does not have.
std::optional<uint16_t> CodeOfUsage(int usage);

// The same by the browser's name of the key position ("ArrowUp", "KeyA").
std::optional<uint16_t> CodeOfDomCode(std::string_view domCode);

// The key that types a printable ASCII character on a US keyboard, with
// Shift for the capitals and the symbols above the digits; Backspace and
// Enter for 8 and 13. Empty for anything else.
std::optional<uint16_t> CodeOfCharacter(uint8_t character);

// A second code the key also sends: main-row minus and equals stand in for
// keypad minus and plus, for keyboards that have no keypad.
std::optional<uint16_t> StandInCode(uint16_t code);

// The character a key types by itself, whatever the layout: Enter, Esc,
// Backspace and Tab. Everything else comes from the host's text input.
std::optional<uint8_t> ControlCharacter(uint16_t code);

// Whether the host's text input will bring a character for this key: the
// keys that type a printable character, the keypad's operators, and its
// digits and point while Num Lock is on.
bool TypesText(uint16_t code, bool numLock);

// Keys that work the window (or the page) instead of reaching the game.
enum class WindowKey { kNone, kToggleFullscreen, kScreenshot, kVolumeDown, kVolumeUp };
WindowKey WindowKeyOf(uint16_t code, bool alt);

}  // namespace host::keymap
