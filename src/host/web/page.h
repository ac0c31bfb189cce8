// The page host: the emulated PC in a browser tab, in real time.
#pragma once

#include <memory>
#include <string>

#include "host/machine/backend.h"
#include "host/scripted/script_player.h"
#include "host/start/options.h"
#include "host/start/run.h"

namespace host::web {

// The page's real-time host (a RealTimeFactory).
std::unique_ptr<Backend> MakePage(const Options& options, ScriptPlayer player, std::string& error);

// Runs the program in the page: the page's host, its pictures, its way of
// offering the recording.
int RunPage(int argc, char** argv, Program program);

}  // namespace host::web
