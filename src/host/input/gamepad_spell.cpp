#include "host/input/gamepad_spell.h"

#include "host/input/keymap.h"

namespace host::pad {
namespace {

constexpr uint16_t kBackspace = 0x0E;
constexpr int kCount = static_cast<int>(Speller::kLetters.size());

}  // namespace

uint16_t CodeOfLetter(char letter) {
  return keymap::CodeOfCharacter(static_cast<uint8_t>(letter)).value_or(0);
}

void Speller::Show(std::vector<Tap>& taps) {
  const char c = kLetters[letter_];
  taps.push_back({CodeOfLetter(c), static_cast<uint8_t>(c)});
  shown_ = true;
}

void Speller::Press(Move move, std::vector<Tap>& taps) {
  switch (move) {
    case Move::kUp:
    case Move::kDown:
      // The first press shows the letter where the wheel stands; each
      // further one turns it.
      if (shown_) {
        taps.push_back({kBackspace, 8});
        letter_ = (letter_ + (move == Move::kUp ? 1 : kCount - 1)) % kCount;
      }
      Show(taps);
      break;
    case Move::kRight:
      // The letter stays; the next one starts where this one stood.
      if (shown_) {
        shown_ = false;
      } else {
        Show(taps);
        shown_ = false;
      }
      break;
    case Move::kLeft:
      taps.push_back({kBackspace, 8});
      shown_ = false;
      break;
  }
}

}  // namespace host::pad
