// The music-macro language of the background player: T (tempo), L (note
// length), N (note number) and MB (background), letters in either case,
// blanks and tabs skipped.
#pragma once

#include <cstdint>
#include <string_view>

namespace actors::music {

// What persists from one string to the next.
struct PlayerState {
  int16_t tempo = 120;      // quarter notes per minute
  int16_t length = 4;       // 1 whole note .. 64 sixty-fourth note
  bool background = false;  // the player starts in the foreground
};

// Receives one queue entry: a tone (hz > 0) or a silence (hz == 0).
using ToneSink = void (*)(void* context, uint32_t hz, double milliseconds);

// Reads `text` from `state`. On success returns an empty view, leaves the
// state the string ends in and hands every entry to `sink` (if not null).
// On a malformed string returns what is wrong, and `state` and the sink are
// untouched: the whole string is checked before anything is handed on.
std::string_view ParseMusic(std::string_view text, PlayerState& state, ToneSink sink,
                            void* context);

// The frequency of note 1..84 (1 the lowest).
uint32_t NoteFrequency(int note);

}  // namespace actors::music
