// The settings of the run and the main loop's counters. The main loop sets
// their start values; the options menu, the play loop and the name entry
// change them, and the sound effects, the map and the enemies read them.
// Plain variables that include nothing of the game: the settings belong to
// the run, and every floor reads them from here, below itself.
//
// The rest of the run's shared state lives with the code that owns it:
//   platform/video.h     the back page
//   platform/sheets.h    the sprite sheet, the font and their indexes
//   world/map.h          the tile map, the camera, the hero's place
//   scene/car.h          the car's exact angle
//   shared/enemy.h       the enemies and the car's record with the game's state
//   actors/grenades.h    the grenades' aims
//   actors/particles.h   blood, corpses and wreck pieces
//   actors/random.h      the random generator's state
//   actors/sound.h       the music player's carried-over tempo and length
#pragma once

#include <cstdint>

namespace shell {

inline int16_t speedLevel = 5;  // 4 turbo, 5 normal, 6 slow, 0 unthrottled
inline int16_t scenario = 1;    // 1 city, 2 remulac
inline int16_t soundOn = 0;
inline int16_t showFps = 0;
inline int16_t saveHighscore = 0;
inline int16_t finalScore = 0;

inline int16_t frameCount = 0;
inline int16_t fps = 0;
inline int32_t fpsMark = 0;
inline int16_t animPhase = 0;

}  // namespace shell
