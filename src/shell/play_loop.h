// One game: frames, the player's keys, pace, the quit question, game over.
#pragma once

namespace shell {

void PlayLoop();

// The last game ended with the game over screen (not the quit question).
bool GameOverReached();

// The up arrow's effect on the car's velocity at its current heading.
void Accelerate();

}  // namespace shell
