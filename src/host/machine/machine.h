// The emulated PC shared by both hosts: video memory and DAC, keyboard
// routing and the system keyboard buffer, the files of the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::machine {

// The halves of host::Yield around the backend's own yield.
void YieldBegins();
void YieldReturned();
// Called after every yield, when the recording is whole (nullptr: nothing).
void AfterYield(void (*hook)());
// Where the program's end is caught: an end during a yield is the machine's,
// and the recording or the replay ends with it there.
void ProgramEnded(int status);

// Resets every device to its power-on state (used at start and by tests).
void Reset();

// True when the screen page or the colour table changed since the last call.
bool TakeScreenChanged();

// A key of the PC keyboard went down or up. `code` is the set-1 make code,
// with 0xE000 added for keys that the keyboard sends after an E0h prefix.
// `character` is what the key types into the system buffer, if anything;
// `typesText` says that the host will bring that character later with
// CharacterTyped (the window's layout). A key that types nothing is
// buffered as a PC BIOS does: character 0, or E0h for the grey cursor block.
void KeyPressed(uint16_t code, std::optional<uint8_t> character, bool typesText = false);
void KeyReleased(uint16_t code);
// A character typed by the user's layout (window host), for the last key.
void CharacterTyped(uint8_t character);
// True when the program took from the empty system keyboard buffer since
// the last call: it is waiting for a typed key.
bool TakeTypedKeyWanted();
bool KeyHandlerInstalled();

// The keyboard's own repeat of the last key held, in the headless host.
void SetTypematic(bool enabled);
void RunTypematic(int64_t nowNs);
// When the next repeat is due, or -1.
int64_t NextTypematicNs();

// The character a key types on a US keyboard with no shift held, if any.
std::optional<uint8_t> CharacterOfKey(uint16_t code);

// Data lookup: where the shipped files are, and where the saved ones go.
void SetDataDirectory(std::string dir);
// A data file as the game would read it, for checks before the run: a
// file past its kind's limit is handed over cut there, as the game gets it,
// and `error` is left empty.
std::optional<std::vector<uint8_t>> ReadDataFileUnrecorded(std::string_view name,
                                                           std::string& error);
const std::string& DataDirectory();
// The data folder stays as it is for the whole run (the page's is filled
// once and read-only): each data file is then read from it only once.
void KeepDataFiles(bool keep);
// Empty: beside the data when that is writable, else UserDataDirectory().
void SetSaveDirectory(std::string dir);
// $XDG_DATA_HOME/grimblewheel, by default ~/.local/share/grimblewheel.
std::string UserDataDirectory();
// The saved files where the game will read them, before it starts: empty,
// or "PATH: why" for one that is there but cannot be read and replaced as
// a file (a folder, a pipe, a link to nothing). A missing one is left to
// the game, which says so when it reads it.
std::string CheckSavedFiles();
// For fuzzing, where bad input ends the game by the thousand.
void SilenceFatalMessages(bool silenced);
bool FatalMessagesSilenced();
// The message of the run's fatal stop with the path of its file where that
// is one of the game's, for a host to show; empty if the run did not stop so.
const std::string& FatalMessage();
void ClearFatalMessage();

}  // namespace host::machine
