// The program's start: options, data lookup, the host, the game. Each
// build's entry point hands it what that build has: its real-time host and
// its way of writing pictures.
#pragma once

#include <memory>
#include <string>

#include "host/machine/backend.h"
#include "host/scripted/image_files.h"
#include "host/scripted/script_player.h"
#include "host/start/options.h"

namespace host {

using Program = void (*)();

// The real-time host of a run without --headless: the window, the page.
// Empty, with `error` set, if it cannot start.
using RealTimeFactory = std::unique_ptr<Backend> (*)(const Options& options, ScriptPlayer player,
                                                     std::string& error);

struct HostParts {
  RealTimeFactory makeRealTime;
  ScreenPngWriter writePng;
};

// Runs the game on the host the options choose; returns the exit status.
int Run(int argc, char** argv, Program program, const HostParts& parts);

}  // namespace host
