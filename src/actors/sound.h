// Sound effects: music-macro strings for the background player.
#pragma once

#include <string_view>

namespace actors {

// Queues the string's tones when sound is on.
void PlaySound(std::string_view text);

}  // namespace actors
