#include "host/input/gamepad_spell.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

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

}  // namespace
