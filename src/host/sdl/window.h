// The desktop's real-time host: the emulated PC in an SDL2 window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/desktop/settings.h"
#include "host/machine/backend.h"
#include "host/scripted/script_player.h"
#include "host/start/options.h"

namespace host::sdl {

// The window with the settings given. Empty, with `error` set, if no window
// can be opened. The options override the stored settings for this run.
std::unique_ptr<Backend> MakeWindowBackend(const Options& options, ScriptPlayer player,
                                           std::string& error, StoredSettings stored = {});

// A fatal stop of the game is shown in a message box over the window, for
// a player who started it from the desktop and sees no terminal (never
// when a script drives the window). A test puts its own here to see the
// text instead.
inline std::function<void(const std::string& text)> showFatalStop;

// The same with the player's settings file (a RealTimeFactory).
std::unique_ptr<Backend> MakeDesktopWindow(const Options& options, ScriptPlayer player,
                                           std::string& error);

}  // namespace host::sdl
