// Sound effects: music-macro strings for the background player.
#pragma once

#include <string_view>

#include "actors/music_macro.h"

namespace actors {

// Tempo, length and mode carry over from one string to the next.
inline music::PlayerState soundPlayer{};

// Queues the string's tones when sound is on.
void PlaySound(std::string_view text);

}  // namespace actors
