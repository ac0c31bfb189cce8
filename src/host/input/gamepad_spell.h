// Typing with a controller, for a player with no keyboard (a handheld):
// while the left trigger is held the d-pad spells instead of steering. Up
// and down turn the letter shown last through the alphabet (it is taken
// back with Backspace and the next one typed, so the name field shows it at
// once), right keeps it and starts the next, left takes one back. The host
// need not know that the game is asking for a name: outside the name entry
// the typed keys do what those keys do anyway. Knows no SDL.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace host::pad {

// One key pressed and let go, typing `character`.
struct Tap {
  uint16_t code;
  uint8_t character;
  friend bool operator==(const Tap&, const Tap&) = default;
};

class Speller {
 public:
  // The letters offered, in the order up turns through them.
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";

  enum class Move { kUp, kDown, kLeft, kRight };
  // A d-pad direction (or the stick's) pressed with the trigger held.
  void Press(Move move, std::vector<Tap>& taps);
  // The trigger let go: the letter shown stays typed.
  void Release() { shown_ = false; }

 private:
  void Show(std::vector<Tap>& taps);

  int letter_ = 0;      // in kLetters
  bool shown_ = false;  // the last key typed is letter_, still to be turned
};

// The set-1 code of the key that types one of Speller::kLetters (the
// letter's own key, unshifted).
uint16_t CodeOfLetter(char letter);

}  // namespace host::pad
