// The scene of a game: the scenario set-up, and the map drawn at the start
// of each frame with the resting figures' marks.
#pragma once

namespace scene {

void ScenarioSetup();
void DrawMap();

}  // namespace scene
