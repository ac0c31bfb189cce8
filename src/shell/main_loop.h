// The program: start-up, then the main loop between menu and game.
#pragma once

namespace shell {

void Program();

}  // namespace shell
