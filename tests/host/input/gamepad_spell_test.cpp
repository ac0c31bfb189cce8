#include "host/input/gamepad_spell.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "host/input/gamepad_drive.h"
#include "host/input/keymap.h"
#include "host/machine/machine.h"

namespace {

using host::pad::Speller;
using host::pad::Tap;
using Move = Speller::Move;

// What a name field shows after the taps: Backspace takes one back.
std::string Field(const std::vector<Tap>& taps) {
  std::string text;
  for (const Tap& t : taps) {
    if (t.character == 8) {
      if (!text.empty()) text.pop_back();
    } else {
      text += static_cast<char>(t.character);
    }
  }
  return text;
}

TEST(HostGamepadSpell, TurnsKeepsAndTakesBackLetters) {
  constexpr Move U = Move::kUp, D = Move::kDown, L = Move::kLeft, R = Move::kRight;
  constexpr Move kRelease = static_cast<Move>(-1);  // the trigger let go
  struct Case {
    std::vector<Move> moves;
    std::string field;
  };
  const Case cases[] = {
      {{U}, "A"},                   // the first press shows the wheel's letter
      {{U, U, U}, "C"},             // each further one turns it
      {{U, D, D}, "9"},             // down turns back, past the start to the end
      {{U, U, R, U}, "BB"},         // right keeps it; the next starts where it stood
      {{U, U, R, U, U}, "BC"},      //
      {{U, R, R}, "AA"},            // right with no letter shown types the wheel's again
      {{U, L}, ""},                 // left takes one back
      {{U, R, U, U, L, L}, ""},     // ... and another
      {{U, U, kRelease, U}, "BB"},  // letting go keeps the letter shown
      {{D}, "A"},
      {{D, D}, " "},  // a blank, then the digits backwards
  };
  for (const Case& c : cases) {
    Speller speller;
    std::vector<Tap> taps;
    for (const Move m : c.moves) {
      if (m == kRelease)
        speller.Release();
      else
        speller.Press(m, taps);
    }
    std::string moves;
    for (const Move m : c.moves) moves += "UDLRx"[m == kRelease ? 4 : static_cast<int>(m)];
    EXPECT_EQ(Field(taps), c.field) << moves;
  }
}

TEST(HostGamepadSpell, TypesEachLetterWithTheKeyThatTypesItOnAPc) {
  for (const char letter : Speller::kLetters) {
    const uint16_t code = host::pad::CodeOfLetter(letter);
    ASSERT_NE(code, 0) << "'" << letter << "'";
    const auto typed = host::machine::CharacterOfKey(code);
    ASSERT_TRUE(typed) << "'" << letter << "'";
    EXPECT_EQ(*typed, std::tolower(static_cast<unsigned char>(letter))) << "'" << letter << "'";
  }
  // A turn takes the letter back with Backspace's own key.
  Speller speller;
  std::vector<Tap> taps;
  speller.Press(Move::kUp, taps);
  speller.Press(Move::kUp, taps);
  EXPECT_EQ(taps, (std::vector<Tap>{{0x1E, 'A'}, {0x0E, 8}, {0x30, 'B'}}));
}

// The page types a name field's characters with these keys.
TEST(HostKeymap, TypesEachPrintableCharacterWithTheKeyOfAUsKeyboard) {
  struct Case {
    uint8_t character;
    std::optional<uint16_t> code;
  };
  const Case cases[] = {
      {'a', 0x1E},  {'A', 0x1E},  {'n', 0x31},  {'0', 0x0B},  {' ', 0x39},
      {'!', 0x02},  {')', 0x0B},  {'_', 0x0C},  {'"', 0x28},  {'~', 0x29},
      {'?', 0x35},  {'|', 0x2B},  {8, 0x0E},    {13, 0x1C},   {9, std::nullopt},
      {0xE9, std::nullopt},  // a letter the game's font has no room for
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::keymap::CodeOfCharacter(c.character), c.code) << int{c.character};
  for (int c = 33; c < 127; ++c) {
    const auto code = host::keymap::CodeOfCharacter(static_cast<uint8_t>(c));
    ASSERT_TRUE(code) << c;
    EXPECT_TRUE(host::machine::CharacterOfKey(*code)) << c;
  }
}

// The left trigger, held, turns the d-pad and the stick into the speller and
// lets go of the arrows; let go, they steer again.
TEST(HostGamepadDrive, TheLeftTriggerSpellsWithTheDpadAndTheStick) {
  using host::pad::Input;
  constexpr int kTrigger = -1, kLetGo = -2, kStickUp = -3, kStickRest = -4;
  constexpr uint16_t kUp = 0xE048;
  struct Case {
    std::vector<int> steps;  // an Input pressed and let go, or one of the above
    std::string field;
    std::vector<host::pad::KeyChange> changes;
  };
  const int up = static_cast<int>(Input::kUp), right = static_cast<int>(Input::kRight);
  const int a = static_cast<int>(Input::kA);
  const Case cases[] = {
      {{up}, "", {{kUp, true}, {kUp, false}}},
      {{kTrigger, up, up, right, up, kLetGo}, "BB", {}},
      {{kStickUp, kTrigger}, "", {{kUp, true}, {kUp, false}}},  // the arrow held goes up
      {{kTrigger, kStickUp, kStickUp, kStickRest, kStickUp}, "B", {}},  // once a push
      {{kTrigger, a}, "", {{0x1C, true}, {0x1C, false}}},  // the other buttons still work
      {{kTrigger, up, kLetGo, up}, "A", {{kUp, true}, {kUp, false}}},
  };
  for (const Case& c : cases) {
    host::pad::Driver driver(host::pad::DefaultMapping(), 25);
    host::pad::Keys keys;
    for (const int step : c.steps) {
      if (step == kTrigger || step == kLetGo) {
        driver.Spelling(step == kTrigger, keys);
      } else if (step == kStickUp || step == kStickRest) {
        driver.Stick(0, step == kStickUp ? -30000 : 0, keys);
      } else {
        driver.Button(static_cast<Input>(step), true, keys);
        driver.Button(static_cast<Input>(step), false, keys);
      }
    }
    std::string steps;
    for (const int step : c.steps) steps += std::to_string(step) + " ";
    EXPECT_EQ(Field(keys.taps), c.field) << steps;
    EXPECT_EQ(keys.changes, c.changes) << steps;
  }
}

}  // namespace
