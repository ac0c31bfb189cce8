// The program's command line (the game itself has none).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

struct Options {
  bool headless = false;
  bool timedemo = false;
  int timedemoRuns = 1;  // --timedemo N: the script played N times
  bool help = false;
  bool version = false;
  // The window's settings for this run; those not given come from the
  // settings file.
  std::optional<bool> fullscreen;
  std::optional<bool> squarePixels;
  std::optional<int> scale;   // 1..16
  std::optional<int> volume;  // per cent
  std::string dataDir;
  std::string scriptFile;
  std::string traceFile;
  std::string gamesFile;  // one line per game played
  std::string wavFile;
  std::string presentLog;  // window: one line per presented frame
  std::string recordFile;  // write every answer of the machine here
  std::string note;        // noted in the recording at its start
  std::string replayFile;  // run on the answers of this recording
  std::string savesDir;    // replay: where the game's saved files go (else nowhere)
  int64_t clockDayNs = 12LL * 3600 * 1'000'000'000;  // 12:00:00.00
};

// False with `error` set for an unknown option or a bad value.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);
const char* UsageText();

}  // namespace host
