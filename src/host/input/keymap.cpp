/*
 * Translates between the ways a key can be named (USB usage, browser name, typed character) and
 * the set-1 code the machine takes, and sorts those codes by what they do. Usage and browser name
 * are both answered from kKeys, the first through an array built from it and the second by a scan.
 * Questions about characters go to machine::CharacterOfKey, apart from the keys settled here by
 * hand. Nothing here keeps changing state, so the functions can be called in any order, and an
 * unknown key comes back as an empty optional, false or kNone.
 */
#include "host/input/keymap.h"

#include <array>

#include "host/machine/machine.h"

namespace host::keymap {
namespace {

// Or-ed onto a make code, this keeps a prefixed key apart from the plain one: keypad Enter is
// 0xE01C, main Enter 0x1C.
constexpr uint16_t kE0 = 0xE000;
constexpr int kUsages = 512;  // SDL's scancodes, the media keys included

// Ties one key's USB usage and browser name to its set-1 code. Usages must be unique, but codes
// may repeat: usages 0x31 and 0x32 both give 0x2B.
struct Key {
  int usage;
  std::string_view domCode;  // empty: the browser has no name of its own for it
  uint16_t code;
};

// A 105-key PC keyboard with the usual extra keys, in set-1 order.
constexpr Key kKeys[] = {
    {0x29, "Escape", 0x01},
    {0x1E, "Digit1", 0x02},
    {0x1F, "Digit2", 0x03},
    {0x20, "Digit3", 0x04},
    {0x21, "Digit4", 0x05},
    {0x22, "Digit5", 0x06},
    {0x23, "Digit6", 0x07},
    {0x24, "Digit7", 0x08},
    {0x25, "Digit8", 0x09},
    {0x26, "Digit9", 0x0A},
    {0x27, "Digit0", 0x0B},
    {0x2D, "Minus", 0x0C},
    {0x2E, "Equal", 0x0D},
    {0x2A, "Backspace", 0x0E},
    {0x2B, "Tab", 0x0F},
    {0x14, "KeyQ", 0x10},
    {0x1A, "KeyW", 0x11},
    {0x08, "KeyE", 0x12},
    {0x15, "KeyR", 0x13},
    {0x17, "KeyT", 0x14},
    {0x1C, "KeyY", 0x15},
    {0x18, "KeyU", 0x16},
    {0x0C, "KeyI", 0x17},
    {0x12, "KeyO", 0x18},
    {0x13, "KeyP", 0x19},
    {0x2F, "BracketLeft", 0x1A},
    {0x30, "BracketRight", 0x1B},
    {0x28, "Enter", 0x1C},
    {0xE0, "ControlLeft", 0x1D},
    {0x04, "KeyA", 0x1E},
    {0x16, "KeyS", 0x1F},
    {0x07, "KeyD", 0x20},
    {0x09, "KeyF", 0x21},
    {0x0A, "KeyG", 0x22},
    {0x0B, "KeyH", 0x23},
    {0x0D, "KeyJ", 0x24},
    {0x0E, "KeyK", 0x25},
    {0x0F, "KeyL", 0x26},
    {0x33, "Semicolon", 0x27},
    {0x34, "Quote", 0x28},
    {0x35, "Backquote", 0x29},
    {0xE1, "ShiftLeft", 0x2A},
    {0x31, "Backslash", 0x2B},
    {0x32, "", 0x2B},  // ISO key beside Enter; browsers call it Backslash
    {0x1D, "KeyZ", 0x2C},
    {0x1B, "KeyX", 0x2D},
    {0x06, "KeyC", 0x2E},
    {0x19, "KeyV", 0x2F},
    {0x05, "KeyB", 0x30},
    {0x11, "KeyN", 0x31},
    {0x10, "KeyM", 0x32},
    {0x36, "Comma", 0x33},
    {0x37, "Period", 0x34},
    {0x38, "Slash", 0x35},
    {0xE5, "ShiftRight", 0x36},
    {0x55, "NumpadMultiply", 0x37},
    {0xE2, "AltLeft", 0x38},
    {0x2C, "Space", 0x39},
    {0x39, "CapsLock", 0x3A},
    {0x3A, "F1", 0x3B},
    {0x3B, "F2", 0x3C},
    {0x3C, "F3", 0x3D},
    {0x3D, "F4", 0x3E},
    {0x3E, "F5", 0x3F},
    {0x3F, "F6", 0x40},
    {0x40, "F7", 0x41},
    {0x41, "F8", 0x42},
    {0x42, "F9", 0x43},
    {0x43, "F10", 0x44},
    {0x53, "NumLock", 0x45},
    {0x47, "ScrollLock", 0x46},
    {0x5F, "Numpad7", 0x47},
    {0x60, "Numpad8", 0x48},
    {0x61, "Numpad9", 0x49},
    {0x56, "NumpadSubtract", 0x4A},
    {0x5C, "Numpad4", 0x4B},
    {0x5D, "Numpad5", 0x4C},
    {0x5E, "Numpad6", 0x4D},
    {0x57, "NumpadAdd", 0x4E},
    {0x59, "Numpad1", 0x4F},
    {0x5A, "Numpad2", 0x50},
    {0x5B, "Numpad3", 0x51},
    {0x62, "Numpad0", 0x52},
    {0x63, "NumpadDecimal", 0x53},
    {0x64, "IntlBackslash", 0x56},
    {0x44, "F11", 0x57},
    {0x45, "F12", 0x58},
    {0x88, "KanaMode", 0x70},
    {0x87, "IntlRo", 0x73},
    {0x8A, "Convert", 0x79},
    {0x8B, "NonConvert", 0x7B},
    {0x89, "IntlYen", 0x7D},
    // The keys that came with the 101-key keyboard send E0h first.
    {259, "MediaTrackPrevious", kE0 | 0x10},
    {258, "MediaTrackNext", kE0 | 0x19},
    {0x58, "NumpadEnter", kE0 | 0x1C},
    {0xE4, "ControlRight", kE0 | 0x1D},
    {0x7F, "AudioVolumeMute", kE0 | 0x20},
    {261, "MediaPlayPause", kE0 | 0x22},
    {260, "MediaStop", kE0 | 0x24},
    {0x81, "AudioVolumeDown", kE0 | 0x2E},
    {0x80, "AudioVolumeUp", kE0 | 0x30},
    {0x54, "NumpadDivide", kE0 | 0x35},
    {0x46, "PrintScreen", kE0 | 0x37},
    {0xE6, "AltRight", kE0 | 0x38},
    {0x4A, "Home", kE0 | 0x47},
    {0x52, "ArrowUp", kE0 | 0x48},
    {0x4B, "PageUp", kE0 | 0x49},
    {0x50, "ArrowLeft", kE0 | 0x4B},
    {0x4F, "ArrowRight", kE0 | 0x4D},
    {0x4D, "End", kE0 | 0x4F},
    {0x51, "ArrowDown", kE0 | 0x50},
    {0x4E, "PageDown", kE0 | 0x51},
    {0x49, "Insert", kE0 | 0x52},
    {0x4C, "Delete", kE0 | 0x53},
    {0xE3, "MetaLeft", kE0 | 0x5B},
    {0xE7, "MetaRight", kE0 | 0x5C},
    {0x65, "ContextMenu", kE0 | 0x5D},
    {0x66, "Power", kE0 | 0x5E},
    {282, "Sleep", kE0 | 0x5F},
};

// 0 marks a key without a code; no real key has make code 0.
constexpr std::array<uint16_t, kUsages> BuildUsageTable() {
  // Starts as all zeros, so a usage missing from kKeys reads as having no code. If a usage were
  // listed twice, the later row would win.
  std::array<uint16_t, kUsages> table{};
  for (const Key& k : kKeys) table[k.usage] = k.code;
  return table;
}
// Evaluated at compile time, so a row whose usage is 512 or more stops the build instead of
// writing past the array.
constexpr std::array<uint16_t, kUsages> kByUsage = BuildUsageTable();

constexpr uint16_t kEnter = 0x1C;
constexpr uint16_t kKeypadEnter = kE0 | 0x1C;

}  // namespace

std::optional<uint16_t> CodeOfUsage(int usage) {
  // The range test has to come before the lookup, because usage may be any int. Usage 0x52 gives
  // 0xE048; usage 0 has no row and gives nothing.
  if (usage < 0 || usage >= kUsages || kByUsage[usage] == 0) return std::nullopt;
  return kByUsage[usage];
}

std::optional<uint16_t> CodeOfDomCode(std::string_view domCode) {
  // The ISO key's row has an empty name, so without this test an empty string would come back as
  // 0x2B.
  if (domCode.empty()) return std::nullopt;
  for (const Key& k : kKeys)
    if (k.domCode == domCode) return k.code;
  return std::nullopt;
}

// Reduces the character to the one its key gives without Shift, then asks the machine key by key
// which code produces it. The need for Shift is not reported: 'A' and 'a' get the same answer.
std::optional<uint16_t> CodeOfCharacter(uint8_t character) {
  if (character == 8) return 0x0E;
  if (character == 13) return kEnter;
  // Shifted, each symbol stands on the key of the one below it.
  constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  // Must stay in step with kShifted, position by position: '?' is at index 19 there, and index 19
  // here is '/'.
  constexpr std::string_view kUnshifted = "1234567890-=[]\\;',./`";
  char c = static_cast<char>(character);
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (const size_t at = kShifted.find(c); at != std::string_view::npos) c = kUnshifted[at];
  if (c == ' ') return 0x39;
  // The lowest matching code wins, so a main-row key is found before a keypad key giving the same
  // character. The search ends at 0x58 and never tries prefixed codes. Control characters such as
  // 27 fail the c > ' ' test and end up empty.
  for (uint16_t code = 1; code < 0x59; ++code)
    if (c > ' ' && machine::CharacterOfKey(code) == static_cast<uint8_t>(c)) return code;
  return std::nullopt;
}

std::optional<uint16_t> StandInCode(uint16_t code) {
  if (code == 0x0C) return 0x4A;
  if (code == 0x0D) return 0x4E;
  return std::nullopt;
}

std::optional<uint8_t> ControlCharacter(uint16_t code) {
  switch (code) {
    case kEnter:
    case kKeypadEnter:
      return 13;
    case 0x01:
      return 27;
    case 0x0E:
      return 8;
    case 0x0F:
      return 9;
    default:
      return std::nullopt;
  }
}

bool TypesText(uint16_t code, bool numLock) {
  switch (code) {
    // Only with the prefix is 0x35 the keypad's divide; plain 0x35 is the main slash key and is
    // settled under default.
    case kE0 | 0x35:  // keypad divide
    case 0x37:        // keypad multiply
    case 0x4A:        // keypad minus
    case 0x4E:        // keypad plus
      return true;
    case 0x47:  // keypad 7 ...
    case 0x48:
    case 0x49:
    case 0x4B:
    case 0x4C:
    case 0x4D:
    case 0x4F:
    case 0x50:
    case 0x51:
    case 0x52:  // ... keypad 0
    case 0x53:  // keypad point
      // The separate arrow and editing keys carry the prefix, so 0xE048 does not match 0x48 above
      // and Num Lock has no effect on them.
      return numLock;
    case 0x56:      // the ISO key beside left Shift
    case 0x73:      // the Japanese and Brazilian keys by right Shift
    case 0x7D:      // yen
      return true;  // they type a character on the layouts that have them
    default: {
      const auto character = machine::CharacterOfKey(code);
      // False for a key with no character and for one whose character is below 32, since control
      // characters come from ControlCharacter and not from text input.
      return character && *character >= 32;
    }
  }
}

WindowKey WindowKeyOf(uint16_t code, bool alt) {
  if (code == 0x57) return WindowKey::kToggleFullscreen;  // F11
  // Enter is the window's only together with Alt; pressed alone it falls through to kNone and
  // stays the game's.
  if (alt && (code == kEnter || code == kKeypadEnter)) return WindowKey::kToggleFullscreen;
  if (code == 0x58) return WindowKey::kScreenshot;  // F12
  if (code == 0x43) return WindowKey::kVolumeDown;  // F9
  if (code == 0x44) return WindowKey::kVolumeUp;    // F10
  return WindowKey::kNone;
}

}  // namespace host::keymap
