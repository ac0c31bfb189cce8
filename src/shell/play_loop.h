// One game: frames, the player's keys, pace, the quit question, game over.
#pragma once

namespace shell {

void PlayLoop();

}  // namespace shell
