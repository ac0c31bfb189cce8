#include "host/start/options.h"

#include <cstdio>
#include <cstdlib>

#include "host/headless/headless.h"
#include "host/tape/file_names.h"

namespace host {

const char* UsageText() {
  return "usage: grimblewheel [options]\n"
         "  --data DIR          read the data files from DIR\n"
         "  --fullscreen        start in desktop fullscreen (Alt+Enter or F11 toggles)\n"
         "  --windowed          start in a window, whatever the settings file says\n"
         "  --scale N           window size as a multiple of 320x240 (default: fit the desktop, at "
         "most 4)\n"
         "  --square-pixels     show square pixels instead of the 4:3 picture of a VGA monitor\n"
         "  --volume N          the speaker's volume in per cent, 0 to 100 (F9/F10 in the window)\n"
         "  --script FILE       drive the keyboard from a script (see docs/headless.md)\n"
         "  --headless          no window and no sound device; virtual time\n"
         "  --clock HH:MM:SS.CC headless: the time of day at the start (default 12:00:00.00)\n"
         "  --record FILE       write everything the machine gives the game to FILE\n"
         "  --replay FILE       run on a recording (in real time; headless as fast as it goes)\n"
         "  --saves DIR         replay: write the files the game saves into DIR\n"
         "  --trace FILE        write the session trace as JSON lines\n"
         "  --games FILE        write one JSON line per game played (score, scenario, speed)\n"
         "  --wav FILE          headless: write the speaker's sound as a WAV file\n"
         "  --present-log FILE  window: write the wall time of each presented frame\n"
         "  --timedemo [N]      headless: print the frames per second of wall time at the end;\n"
         "                      with N, the script is played N times and the runs after the\n"
         "                      first are timed apart\n"
         "  --version           print the version\n"
         "  --help              show this text\n";
}

namespace {
// A whole number from low to high; false for anything else.
bool ParseRange(const std::string& text, long low, long high, int& out) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || n < low || n > high) return false;
  out = static_cast<int>(n);
  return true;
}
}  // namespace

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    // Shown without control bytes: it is echoed in the error.
    const std::string arg = tape::Shown(argv[i], 64);
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    auto number = [&](int low, int high, std::optional<int>& out) {
      int n = 0;
      if (!value(v)) return false;
      if (!ParseRange(v, low, high, n)) {
        error = arg + " needs a whole number from " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
      }
      out = n;
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--windowed") {
      options.fullscreen = false;
    } else if (arg == "--square-pixels") {
      options.squarePixels = true;
    } else if (arg == "--timedemo") {
      options.timedemo = true;
      // An optional count: a plain --timedemo is followed by another option.
      if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') {
        std::optional<int> runs;
        if (!number(1, 100000, runs)) return false;
        options.timedemoRuns = *runs;
      }
    } else if (arg == "--data") {
      if (!value(options.dataDir)) return false;
    } else if (arg == "--script") {
      if (!value(options.scriptFile)) return false;
    } else if (arg == "--trace") {
      if (!value(options.traceFile)) return false;
    } else if (arg == "--games") {
      if (!value(options.gamesFile)) return false;
    } else if (arg == "--wav") {
      if (!value(options.wavFile)) return false;
    } else if (arg == "--record") {
      if (!value(options.recordFile)) return false;
    } else if (arg == "--replay") {
      if (!value(options.replayFile)) return false;
    } else if (arg == "--saves") {
      if (!value(options.savesDir)) return false;
    } else if (arg == "--present-log") {
      if (!value(options.presentLog)) return false;
    } else if (arg == "--scale") {
      if (!number(1, 16, options.scale)) return false;
    } else if (arg == "--volume") {
      if (!number(0, 100, options.volume)) return false;
    } else if (arg == "--clock") {
      if (!value(v)) return false;
      if (!ParseClock(v, options.clockDayNs)) {
        error = "--clock needs HH:MM:SS.CC";
        return false;
      }
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  if (options.timedemoRuns > 1 &&
      (!options.headless || !options.replayFile.empty() || !options.recordFile.empty() ||
       !options.traceFile.empty() || !options.gamesFile.empty() || !options.wavFile.empty())) {
    error = "--timedemo N plays a script headless, without --record, --replay, --trace, "
            "--games or --wav";
    return false;
  }
  if (!options.recordFile.empty() && !options.replayFile.empty()) {
    error = "--record and --replay cannot be used together";
    return false;
  }
  return true;
}

}  // namespace host
