// Sound effects: music-macro strings for the background player.
// The map of the run's shared state is in shared/settings.h.
#pragma once

#include <string_view>

#include "actors/music_macro.h"

namespace actors {

// The game's four sounds.
inline constexpr std::string_view kKillSound = "t400 l64N1 MB";        // a blast or the car kills
inline constexpr std::string_view kRunOverSound = "t4000 l64N1 MB";    // the car runs over an enemy
inline constexpr std::string_view kLowBlastSound = "t400 l64N1N4 MB";  // mine blast, frames 1, 4, 5
inline constexpr std::string_view kHighBlastSound = "t400 l64N7N9 MB";  // mine blast, frames 2, 3

// Tempo, length and mode carry over from one string to the next.
inline music::PlayerState soundPlayer{};

// Queues the string's tones when sound is on.
void PlaySound(std::string_view text);

}  // namespace actors
