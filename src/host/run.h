// The program's start: options, data lookup, the host, the game.
#pragma once

#include <memory>
#include <string>

#include "host/backend.h"
#include "host/options.h"
#include "host/script_player.h"

namespace host {

using Program = void (*)();

// Runs the game on the host the options choose; returns the exit status.
int Run(int argc, char** argv, Program program);

// The SDL2 window (sdl_window.cpp). Empty, with `error` set, if no window
// can be opened.
std::unique_ptr<Backend> MakeWindowBackend(const Options& options, ScriptPlayer player,
                                           std::string& error);

}  // namespace host
