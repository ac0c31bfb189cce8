#include "host/sdl/keymap.h"

#include <gtest/gtest.h>

#include "host/input/keymap.h"

namespace {

using host::keymap::CodeOfDomCode;
using host::sdl::ControlCharacter;
using host::sdl::SetOneCode;
using host::sdl::StandInCode;
using host::sdl::TypesText;
using host::sdl::WindowKey;
using host::sdl::WindowKeyOf;

// Keys with an E0 prefix carry it in the high byte, which keeps them apart from the key that
// shares their low byte: keypad 8 is 0x48 and the up arrow 0xE048, Return is 0x1C and keypad Enter
// 0xE01C. Losing the prefix would make each such pair one key.
TEST(HostKeymap, GivesTheSetOneCodeOfEveryKindOfKey) {
  struct Case {
    SDL_Scancode scancode;
    uint16_t code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},
      {SDL_SCANCODE_1, 0x02},
      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_MINUS, 0x0C},
      {SDL_SCANCODE_EQUALS, 0x0D},
      {SDL_SCANCODE_BACKSPACE, 0x0E},
      {SDL_SCANCODE_TAB, 0x0F},
      {SDL_SCANCODE_Q, 0x10},
      {SDL_SCANCODE_Y, 0x15},
      {SDL_SCANCODE_P, 0x19},
      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_L, 0x26},
      {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_BACKSLASH, 0x2B},
      {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_N, 0x31},
      {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_PERIOD, 0x34},
      {SDL_SCANCODE_SLASH, 0x35},
      {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37},
      {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_CAPSLOCK, 0x3A},
      {SDL_SCANCODE_F1, 0x3B},
      {SDL_SCANCODE_F10, 0x44},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
      {SDL_SCANCODE_SCROLLLOCK, 0x46},
      {SDL_SCANCODE_KP_7, 0x47},
      {SDL_SCANCODE_KP_8, 0x48},
      {SDL_SCANCODE_KP_MINUS, 0x4A},
      {SDL_SCANCODE_KP_4, 0x4B},
      {SDL_SCANCODE_KP_6, 0x4D},
      {SDL_SCANCODE_KP_PLUS, 0x4E},
      {SDL_SCANCODE_KP_2, 0x50},
      {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x53},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
      {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},
      // The cursor block and the other keys of the 101-key keyboard.
      {SDL_SCANCODE_UP, 0xE048},
      {SDL_SCANCODE_LEFT, 0xE04B},
      {SDL_SCANCODE_RIGHT, 0xE04D},
      {SDL_SCANCODE_DOWN, 0xE050},
      {SDL_SCANCODE_HOME, 0xE047},
      {SDL_SCANCODE_END, 0xE04F},
      {SDL_SCANCODE_PAGEUP, 0xE049},
      {SDL_SCANCODE_PAGEDOWN, 0xE051},
      {SDL_SCANCODE_INSERT, 0xE052},
      {SDL_SCANCODE_DELETE, 0xE053},
      {SDL_SCANCODE_KP_ENTER, 0xE01C},
      {SDL_SCANCODE_KP_DIVIDE, 0xE035},
      {SDL_SCANCODE_RCTRL, 0xE01D},
      {SDL_SCANCODE_RALT, 0xE038},
      {SDL_SCANCODE_LGUI, 0xE05B},
      {SDL_SCANCODE_APPLICATION, 0xE05D},
  };
  for (const Case& c : cases) {
    const auto code = SetOneCode(c.scancode);
    // An empty optional must stop the test here, because the next line dereferences it.
    ASSERT_TRUE(code.has_value()) << SDL_GetScancodeName(c.scancode);
    EXPECT_EQ(*code, c.code) << SDL_GetScancodeName(c.scancode);
  }
}

TEST(HostKeymap, LeavesKeysOutThatAPcKeyboardDoesNotHave) {
  // SDL_NUM_SCANCODES is one past the highest scancode, so a lookup that indexes a table has to
  // check its upper bound. UNKNOWN is 0, the lower end, and must not yield a code either.
  for (SDL_Scancode s : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F13, SDL_SCANCODE_KP_EQUALS,
                         SDL_SCANCODE_AC_BACK, static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)})
    EXPECT_FALSE(SetOneCode(s).has_value()) << s;
}

// The results are the decimal forms of codes in the first table: 74 is 0x4A, keypad minus, and 78
// is 0x4E, keypad plus. Equals thus stands in for plus, the sign it shares its key with on a US
// layout. SetOneCode still gives the two main row keys their own codes, 0x0C and 0x0D, so a caller
// can tell both apart.
TEST(HostKeymap, MainRowMinusAndEqualsStandInForTheKeypadOnes) {
  EXPECT_EQ(StandInCode(SDL_SCANCODE_MINUS), 74);
  EXPECT_EQ(StandInCode(SDL_SCANCODE_EQUALS), 78);
  EXPECT_FALSE(StandInCode(SDL_SCANCODE_KP_MINUS).has_value()) << "already the keypad key";
  EXPECT_FALSE(StandInCode(SDL_SCANCODE_A).has_value());
}

// Both Enter keys give 13 although their key codes differ. An empty result means that the key has
// no fixed character here, not that it types nothing.
TEST(HostKeymap, EnterEscBackspaceAndTabTypeTheirControlCharacters) {
  EXPECT_EQ(ControlCharacter(SDL_SCANCODE_TAB), 9);
  EXPECT_EQ(ControlCharacter(SDL_SCANCODE_RETURN), 13);
  EXPECT_EQ(ControlCharacter(SDL_SCANCODE_KP_ENTER), 13);
  EXPECT_EQ(ControlCharacter(SDL_SCANCODE_ESCAPE), 27);
  EXPECT_EQ(ControlCharacter(SDL_SCANCODE_BACKSPACE), 8);
  EXPECT_FALSE(ControlCharacter(SDL_SCANCODE_A).has_value()) << "letters follow the layout";
}

TEST(HostKeymap, KnowsWhichKeysBringTheirCharacterAsText) {
  struct Case {
    SDL_Scancode scancode;
    uint16_t modifiers;
    bool typesText;
  };
  // Keypad 8 depends on NumLock: with it the key types a digit, without it the key moves the
  // cursor and no text is to be expected. Tab counts as typing no text even though it has a
  // character, 9, which comes from ControlCharacter instead.
  const Case cases[] = {
      {SDL_SCANCODE_A, KMOD_NONE, true},        {SDL_SCANCODE_SPACE, KMOD_NONE, true},
      {SDL_SCANCODE_KP_MINUS, KMOD_NONE, true}, {SDL_SCANCODE_KP_8, KMOD_NUM, true},
      {SDL_SCANCODE_KP_8, KMOD_NONE, false},    {SDL_SCANCODE_UP, KMOD_NONE, false},
      {SDL_SCANCODE_F1, KMOD_NONE, false},      {SDL_SCANCODE_TAB, KMOD_NONE, false},
      {SDL_SCANCODE_DELETE, KMOD_NONE, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TypesText(c.scancode, c.modifiers), c.typesText)
        << SDL_GetScancodeName(c.scancode) << " mod " << c.modifiers;
}

TEST(HostKeymap, KeepsFullscreenScreenshotAndVolumeKeysForTheWindow) {
  struct Case {
    SDL_Scancode scancode;
    uint16_t modifiers;
    WindowKey expected;
  };
  // Either Alt key turns Return into the fullscreen toggle. The row with Shift and NumLock has
  // modifier bits set but still expects kNone, so the test must be for the Alt bits and not for a
  // nonzero mask; otherwise NumLock alone would make Enter switch to fullscreen. Alt with A shows
  // that Alt by itself claims nothing. F10, F11 and F12 have set one codes as well, so having a
  // code does not tell whether the window keeps a key.
  const Case cases[] = {
      {SDL_SCANCODE_RETURN, KMOD_LALT, WindowKey::kToggleFullscreen},
      {SDL_SCANCODE_RETURN, KMOD_RALT, WindowKey::kToggleFullscreen},
      {SDL_SCANCODE_RETURN, KMOD_NONE, WindowKey::kNone},
      {SDL_SCANCODE_RETURN, KMOD_LSHIFT | KMOD_NUM, WindowKey::kNone},
      {SDL_SCANCODE_F11, KMOD_NONE, WindowKey::kToggleFullscreen},
      {SDL_SCANCODE_F12, KMOD_NONE, WindowKey::kScreenshot},
      {SDL_SCANCODE_F9, KMOD_NONE, WindowKey::kVolumeDown},
      {SDL_SCANCODE_F10, KMOD_NONE, WindowKey::kVolumeUp},
      {SDL_SCANCODE_A, KMOD_LALT, WindowKey::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowKeyOf(c.scancode, c.modifiers), c.expected)
        << SDL_GetScancodeName(c.scancode) << " mod " << c.modifiers;
}

TEST(HostKeymap, TheBrowserNameOfAKeyGivesTheSameCodeAsItsScancode) {
  struct Case {
    const char* domCode;
    SDL_Scancode scancode;
  };
  // Names follow the key's position and not the character it types, as scancodes do, so KeyY pairs
  // with SDL_SCANCODE_Y on every layout. The media key at the end is the one pair whose code the
  // first table does not give as a number; for it only the agreement of the two lookups is
  // checked.
  const Case cases[] = {
      {"Escape", SDL_SCANCODE_ESCAPE},
      {"Digit1", SDL_SCANCODE_1},
      {"Minus", SDL_SCANCODE_MINUS},
      {"Equal", SDL_SCANCODE_EQUALS},
      {"Tab", SDL_SCANCODE_TAB},
      {"KeyY", SDL_SCANCODE_Y},
      {"Enter", SDL_SCANCODE_RETURN},
      {"Backquote", SDL_SCANCODE_GRAVE},
      {"Backslash", SDL_SCANCODE_BACKSLASH},
      {"Period", SDL_SCANCODE_PERIOD},
      {"Space", SDL_SCANCODE_SPACE},
      {"F12", SDL_SCANCODE_F12},
      {"Numpad8", SDL_SCANCODE_KP_8},
      {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
      {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
      {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
      {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
      {"ArrowUp", SDL_SCANCODE_UP},
      {"ArrowLeft", SDL_SCANCODE_LEFT},
      {"ArrowRight", SDL_SCANCODE_RIGHT},
      {"ArrowDown", SDL_SCANCODE_DOWN},
      {"AltRight", SDL_SCANCODE_RALT},
      {"MetaLeft", SDL_SCANCODE_LGUI},
      {"MediaTrackNext", SDL_SCANCODE_AUDIONEXT},
  };
  for (const Case& c : cases) {
    const auto fromPage = CodeOfDomCode(c.domCode);
    // Two empty optionals compare equal, so without this check a key unknown to both lookups would
    // pass the comparison below.
    ASSERT_TRUE(fromPage.has_value()) << c.domCode;
    EXPECT_EQ(fromPage, SetOneCode(c.scancode)) << c.domCode;
  }
}

}  // namespace
