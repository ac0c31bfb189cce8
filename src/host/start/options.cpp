/*
 * Turns the command line into an Options value from a single table, kOptions. MakeUsage prints
 * that table as the help text, and ParseOptions hands the same rows to getopt_long, then uses the
 * index it returns to find the row whose apply function stores the value. Options that contradict
 * each other are refused once the last word is read, so their order does not matter there.
 * getopt's state is global (optind, opterr, optarg), so two parses must not run at once.
 */
#include "host/start/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/headless/headless.h"
#include "host/tape/file_names.h"

namespace host {

namespace {

// A whole number from low to high; false for anything else.
bool ParseRange(const std::string& text, long low, long high, int& out) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "12x" leaves `end` on the x and is
  // refused. Too many digits come back as the limit of long, outside the ranges used here. Empty
  // text would pass as 0 for --volume without its own test.
  if (text.empty() || *end || n < low || n > high) return false;
  out = static_cast<int>(n);
  return true;
}

// A number option's value into `out`, or why not.
bool Number(const char* option, const std::string& text, int low, int high,
            std::optional<int>& out, std::string& error) {
  int n = 0;
  if (!ParseRange(text, low, high, n)) {
    error = std::string(option) + " needs a whole number from " + std::to_string(low) + " to " +
            std::to_string(high);
    return false;
  }
  out = n;
  return true;
}

// The one option whose value may be left out, given apart: "--timedemo 3".
constexpr const char* kTimedemo = "timedemo";

// One option: its name, the name of its value in the usage (none for a
// switch), the usage's words for it (a line end goes on under them), and
// what it does to the options with its value; false with `error` set.
struct Option {
  const char* name;
  const char* value;
  const char* help;
  // The entries capture nothing, so their lambdas convert to this plain pointer. Those written as
  // `return x = v, true` store the value and then report success.
  bool (*apply)(Options& options, const std::string& value, std::string& error);
};

// The command line's options in the order the usage lists them.
const Option kOptions[] = {
    {"data", "DIR", "read the data files from DIR",
     [](Options& o, const std::string& v, std::string&) { return o.dataDir = v, true; }},
    {"fullscreen", nullptr, "start in desktop fullscreen (Alt+Enter or F11 toggles)",
     [](Options& o, const std::string&, std::string&) { return o.fullscreen = true, true; }},
    {"windowed", nullptr, "start in a window, whatever the settings file says",
     [](Options& o, const std::string&, std::string&) { return o.fullscreen = false, true; }},
    {"scale", "N", "window size as a multiple of 320x240 (default: fit the desktop, at most 4)",
     [](Options& o, const std::string& v, std::string& e) {
       return Number("--scale", v, 1, 16, o.scale, e);
     }},
    {"square-pixels", nullptr, "show square pixels instead of the 4:3 picture of a VGA monitor",
     [](Options& o, const std::string&, std::string&) { return o.squarePixels = true, true; }},
    {"volume", "N", "the speaker's volume in per cent, 0 to 100 (F9/F10 in the window)",
     [](Options& o, const std::string& v, std::string& e) {
       return Number("--volume", v, 0, 100, o.volume, e);
     }},
    {"script", "FILE", "drive the keyboard from a script (see docs/headless.md)",
     [](Options& o, const std::string& v, std::string&) { return o.scriptFile = v, true; }},
    {"headless", nullptr, "no window and no sound device; virtual time",
     [](Options& o, const std::string&, std::string&) { return o.headless = true, true; }},
    {"clock", "HH:MM:SS.CC", "headless: the time of day at the start (default 12:00:00.00)",
     [](Options& o, const std::string& v, std::string& e) {
       if (ParseClock(v, o.clockDayNs)) return true;
       e = "--clock needs HH:MM:SS.CC";
       return false;
     }},
    {"record", "FILE", "write everything the machine gives the game to FILE",
     [](Options& o, const std::string& v, std::string&) { return o.recordFile = v, true; }},
    {"note", "TEXT",
     "record: note TEXT for the recording's reader (a board's\n"
     "session token for the first game; the game never sees it)",
     [](Options& o, const std::string& v, std::string&) { return o.note = v, true; }},
    {"replay", "FILE", "run on a recording (in real time; headless as fast as it goes)",
     [](Options& o, const std::string& v, std::string&) { return o.replayFile = v, true; }},
    {"saves", "DIR", "replay: write the files the game saves into DIR",
     [](Options& o, const std::string& v, std::string&) { return o.savesDir = v, true; }},
    {"trace", "FILE", "write the session trace as JSON lines",
     [](Options& o, const std::string& v, std::string&) { return o.traceFile = v, true; }},
    {"games", "FILE", "write one JSON line per game played (score, scenario, speed)",
     [](Options& o, const std::string& v, std::string&) { return o.gamesFile = v, true; }},
    {"wav", "FILE", "headless: write the speaker's sound as a WAV file",
     [](Options& o, const std::string& v, std::string&) { return o.wavFile = v, true; }},
    {"present-log", "FILE", "window: write the wall time of each presented frame",
     [](Options& o, const std::string& v, std::string&) { return o.presentLog = v, true; }},
    {kTimedemo, nullptr,
     "headless: print the frames per second of wall time at the end;\n"
     "with N, the script is played N times and the runs after the\n"
     "first are timed apart",
     [](Options& o, const std::string&, std::string&) { return o.timedemo = true, true; }},
    {"version", nullptr, "print the version",
     [](Options& o, const std::string&, std::string&) { return o.version = true, true; }},
    {"help", nullptr, "show this text",
     [](Options& o, const std::string&, std::string&) { return o.help = true, true; }},
};

constexpr size_t kHelpColumn = 22;

std::string MakeUsage() {
  std::string usage = "usage: grimblewheel [options]\n";
  for (const Option& option : kOptions) {
    std::string left = std::string("  --") + option.name;
    if (option.value) left += std::string(" ") + option.value;
    // Compares addresses, not letters: it matches because the table row holds kTimedemo itself
    // rather than a second literal of the same text. ParseOptions relies on this too.
    if (option.name == kTimedemo) left += " [N]";
    // Pads to the help column but keeps at least one space: "  --scale N" has 11 characters and
    // grows to 22, while "  --clock HH:MM:SS.CC" has 21 and just fits.
    left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
    usage += left;
    for (const char* c = option.help; *c; ++c) {
      usage += *c;
      if (*c == '\n') usage += std::string(kHelpColumn, ' ');
    }
    usage += '\n';
  }
  return usage;
}

}  // namespace

const char* UsageText() {
  static const std::string usage = MakeUsage();
  return usage.c_str();
}

// Later words win: --fullscreen --windowed leaves fullscreen false. After a failure the values
// read so far stay set, so `options` is then only partly filled.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  // Each row's index is what getopt_long returns for it, 0 for --data up to 19 for --help. The
  // indexes must stay below ':' (58), '?' (63) and 'h' (104), which mean other things in the loop.
  std::vector<option> table;
  for (const Option& o : kOptions)
    table.push_back({o.name, o.value ? required_argument : no_argument, nullptr,
                     static_cast<int>(&o - kOptions)});
  table.push_back({nullptr, 0, nullptr, 0});
  // From the start each time, silent (the error is ours), and stopping at
  // the first word that is no option: the game takes none.
  optind = 0;
  opterr = 0;
  for (;;) {
    // The word getopt is about to read, kept for the error messages because optind may have moved
    // on after the call. On the first pass optind is 0, and the first word is argv[1].
    const int previous = optind ? optind : 1;
    const int found = getopt_long(argc, argv, "+:h", table.data(), nullptr);
    if (found == -1) {
      // "--" ends getopt's options; here it is no option at all.
      if (optind == previous + 1 && std::string_view(argv[previous]) == "--") optind = previous;
      break;
    }
    // Shown without control bytes: it is echoed in the error.
    const std::string arg = tape::Shown(argv[previous], 64);
    if (found == 'h') {
      options.help = true;
    } else if (found == ':') {
      error = "option " + arg + " needs a value";
      return false;
    } else if (found == '?') {
      error = "unknown option " + arg;
      return false;
    } else {
      const Option& option = kOptions[found];
      // optarg is null for a switch, and a std::string cannot be made from null.
      if (!option.apply(options, optarg ? optarg : "", error)) return false;
      // --timedemo's count: a plain --timedemo is followed by another option.
      if (option.name == kTimedemo && optind < argc && argv[optind][0] >= '0' &&
          argv[optind][0] <= '9') {
        std::optional<int> runs;
        // With "--timedemo 3" the row takes no value, so 3 is still the next word; stepping optind
        // past it keeps getopt from stopping there. "3x" also gets here and is refused by Number.
        if (!Number("--timedemo", argv[optind++], 1, 100000, runs, error)) return false;
        options.timedemoRuns = *runs;
      }
    }
  }
  // A plain word, or the "--" put back above, is still unread here.
  if (optind < argc) {
    error = "unknown option " + tape::Shown(argv[optind], 64);
    return false;
  }
  // A count of 1 has no such limits. Run closes the trace, games file and recording after the
  // first run and gives the later ones a headless backend with no WAV file, so these outputs could
  // not cover them.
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
