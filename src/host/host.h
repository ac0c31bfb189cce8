// The machine as the game sees it: a DOS PC with a VGA card, a keyboard,
// the PC timer and speaker, and a disk. Everything here is provided by the
// active host (the SDL2 window or the headless host); the game never sees
// which one runs. Time moves on only inside Yield().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// ---- Video -------------------------------------------------------------

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kPageBytes = kScreenWidth * kScreenHeight;

// The visible page (video memory at A000h), 64000 bytes, row-major.
uint8_t* ScreenPage();

// Mode 13h set: clears the screen and loads the VGA default palette.
void SetMode13h();

// The DAC: 256 colours of three 6-bit components, reached through an index
// and a data register. After an index write, each data access moves through
// red, green, blue and then on to the next colour by itself.
void DacWriteIndex(uint8_t index);  // port 3C8h
void DacReadIndex(uint8_t index);   // port 3C7h
void DacWriteData(uint8_t value);   // port 3C9h, write (low 6 bits kept)
uint8_t DacReadData();              // port 3C9h, read

// The colour table as it stands, for presentation and tests: 768 bytes.
const uint8_t* DacTable();

// The VGA BIOS default palette (768 bytes, 6-bit components).
const uint8_t* DefaultPalette();

// Bit 3 of the input status register (port 3DAh): on for the first 1.4 ms
// of each 70.086 Hz refresh period.
bool RetraceActive();

// ---- Time --------------------------------------------------------------

struct TimeOfDay {
  uint8_t hours, minutes, seconds, hundredths;
};

// DOS service 2Ch: the time of day, moving in whole PC timer ticks.
TimeOfDay GetTimeOfDay();

// Lets the machine run: input arrives, time passes, the screen is shown.
// Every loop of the game that waits or polls calls this once per pass.
void Yield();

// ---- Keyboard ----------------------------------------------------------

// The game's keyboard interrupt handler (vector 9). While one is set, every
// scan-code byte (set 1; releases have bit 7 set; cursor-block keys send E0h
// first) goes to it and nothing reaches the system keyboard buffer.
using KeyInterrupt = void (*)(uint8_t scanByte);
void SetKeyInterrupt(KeyInterrupt handler);  // nullptr: the system's own

// The BIOS keyboard flag byte at 0040h:0017h.
uint8_t& BiosKeyFlags();

// The system keyboard buffer (INT 16h): 15 entries of character and scan
// code, filled while no game handler is set, with the keyboard's repeat.
struct BufferedKey {
  uint8_t character;
  uint8_t scanCode;
};
bool KeyBufferPeek(BufferedKey& key);  // true if a key waits; not consumed
bool KeyBufferPop(BufferedKey& key);   // true if a key was taken

// Make codes the keyboard has sent since the machine started, each press
// and each repeat of a held key: how a program sees a key go down while it
// leaves the keys waiting in the buffer.
uint32_t KeyPressCount();

// ---- Sound -------------------------------------------------------------

// Appends a tone (hz > 0) or a silence (hz == 0) to the speaker's queue; the
// background player sounds the entries one after another.
void SpeakerQueueTone(uint32_t hz, double milliseconds);
int SpeakerQueueLength();

// ---- Files -------------------------------------------------------------

// Reads a data file, found in the data directory whatever the case of its
// name on disk. Empty when the file does not exist or cannot be read.
std::optional<std::vector<uint8_t>> ReadDataFile(std::string_view name);

// A file the program rewrites (and reads back): it lives beside the data
// when that is writable, otherwise in the user's data directory, copied
// there from the shipped one on first use.
std::optional<std::vector<uint8_t>> ReadSavedFile(std::string_view name);

// Replaces a saved file in one step: the old contents stay whole if the
// write fails or the program dies during it. Returns an error text on
// failure, empty on success.
std::string WriteSavedFile(std::string_view name, const std::vector<uint8_t>& bytes);

// Rewrites a saved file while holding the lock that every write takes, so
// that programs sharing the file take turns: `update` gets the contents on
// disk now (none if there is no file) and returns the new ones, which
// replace the file in one step. Returns an error text, empty on success.
using SavedFileUpdate = std::vector<uint8_t> (*)(std::optional<std::vector<uint8_t>> current);
std::string UpdateSavedFile(std::string_view name, SavedFileUpdate update);

// ---- Program end and diagnostics ---------------------------------------

// Thrown to end the program from anywhere in the game; caught by the host.
struct ProgramEnd {
  int status;
};

[[noreturn]] void Exit(int status);

// Prints "grimblewheel: FILE: MESSAGE" on standard error and ends the
// program with status 1.
[[noreturn]] void Fatal(std::string_view file, std::string_view message);

// ---- Session trace and frame count (headless runs) ---------------------

bool TraceEnabled();
// One line per frame step: {"frame":F,"t":T,"clock":C,<fields>}. fields is
// a comma-separated list of "key":value pairs, or empty.
void TraceFrame(int32_t frame, float clock, std::string_view fields);
// One line per music string the background player accepts.
void TraceSound(std::string_view musicString);

// Counts a finished frame step (for the frame-rate report of --timedemo).
void FrameDone();

// ---- What the game tells ---------------------------------------------------

// How a game went: its scenario, its score, and whether it reached the game
// over screen (or was left by the quit question). The host keeps a record
// of the run's games (--games), and the page offers a game over to the
// world table.
struct GameOutcome {
  int scenario;
  int score;
  bool reachedGameOver;
};
// The game over screen is reached: the outcome stands, whatever comes next.
void GameOver(const GameOutcome& game);
// The game is left, for the screens after it.
void GameEnded(const GameOutcome& game);

}  // namespace host
