// The program's start: options, data lookup, the host, the game.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/backend.h"
#include "host/options.h"
#include "host/script_player.h"
#include "host/settings.h"

namespace host {

using Program = void (*)();

// Runs the game on the host the options choose; returns the exit status.
int Run(int argc, char** argv, Program program);

// The settings file as read at start, and where a change made by a key in
// the window is kept (nowhere when empty).
struct StoredSettings {
  Settings settings;
  std::filesystem::path file;
};

// The SDL2 window (sdl_window.cpp). Empty, with `error` set, if no window
// can be opened. The options override the stored settings for this run.
std::unique_ptr<Backend> MakeWindowBackend(const Options& options, ScriptPlayer player,
                                           std::string& error, StoredSettings stored = {});

}  // namespace host
