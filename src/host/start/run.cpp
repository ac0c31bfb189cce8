#include "host/start/run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "host/headless/headless.h"
#include "host/host.h"
#include "host/machine/game_summary.h"
#include "host/machine/machine.h"
#include "host/scripted/outputs.h"
#include "host/scripted/trace.h"
#include "host/system/system.h"
#include "host/tape/file_names.h"
#include "host/tape/recorder.h"
#include "host/tape/replayer.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// Long enough for any path a person gives.
constexpr size_t kShownPathLimit = 4096;

// Names are lowered before the comparison, so FONT.FNT is found on a file system that minds case.
// A folder that cannot be opened gives an empty listing instead of an exception, and so false.
bool HasFont(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "font.fnt") return true;
  }
  return false;
}

// The data beside an installed program, wherever the installation was
// moved: PREFIX/bin/grimblewheel (PREFIX/games/ in the package) reads
// PREFIX/share/games/grimblewheel.
std::string DataBesideProgram() {
  const fs::path exe = system::ProgramFile();
  if (exe.empty()) return {};
  return system::TextOf((exe.parent_path() / GRIMBLE_DATA_FROM_PROGRAM).lexically_normal());
}

struct Places {
  std::string data;
  std::string saves;  // empty: beside the data when that is writable
};

bool SameDirectory(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && fs::equivalent(system::PathOf(a), system::PathOf(b), ec);
}

// The data: --data, else the current directory when it holds the font,
// else the installed data, else the build tree's. The saved files: a folder
// of the game's own keeps its table beside the data; the installed data
// are never written, and the build tree's are rewritten by the build and
// installed, so their tables live apart, however the folder was named.
Places FindPlaces(const Options& options) {
  const std::string beside = DataBesideProgram();
  Places places;
  if (!options.dataDir.empty()) {
    places.data = options.dataDir;
  } else if (HasFont(".")) {
    places.data = ".";
  } else if (!beside.empty() && HasFont(system::PathOf(beside))) {
    places.data = beside;
  } else if (HasFont(GRIMBLE_INSTALL_DATA_DIR)) {
    places.data = GRIMBLE_INSTALL_DATA_DIR;
  } else {
    places.data = GRIMBLE_BUILD_DATA_DIR;
  }
  if (SameDirectory(places.data, beside) || SameDirectory(places.data, GRIMBLE_INSTALL_DATA_DIR))
    places.saves = machine::UserDataDirectory();
  else if (SameDirectory(places.data, GRIMBLE_BUILD_DATA_DIR))
    places.saves = GRIMBLE_BUILD_SAVE_DIR;
  return places;
}

// One line about a file the command line named; the name is the user's
// text, shown without its control bytes.
void Say(const std::string& file, const std::string& message, const char* separator = ": ") {
  std::cerr << "grimblewheel: " << tape::Shown(file, kShownPathLimit) << separator << message
            << "\n";
}

}  // namespace

int Run(int argc, char** argv, Program program, const HostParts& parts) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::cerr << "grimblewheel: " << error << "\n" << UsageText();
    return 2;
  }
  if (options.help) {
    std::cout << UsageText();
    return 0;
  }
  if (options.version) {
    std::cout << "grimblewheel " << GRIMBLE_VERSION << "\n";
    return 0;
  }

  ResetOutputs();
#ifdef SIGXFSZ
  // A file past the size limit is a failed write, said like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  Script script;
  const bool hasScript = !options.scriptFile.empty();
  if (hasScript) {
    std::string text;
    if (!ReadScriptFile(options.scriptFile, text, error)) {
      Say(options.scriptFile, error);
      return 2;
    }
    if (!ParseScript(text, script, error)) {
      Say(options.scriptFile, error, ":");
      return 2;
    }
  }
  TraceWriter& trace = SessionTrace();
  if (!options.traceFile.empty() && !trace.Open(options.traceFile)) {
    Say(options.traceFile, std::string("cannot write the trace (") + std::strerror(errno) + ")");
    return 2;
  }
  if (!options.gamesFile.empty() && !gameSummary.Open(options.gamesFile)) {
    Say(options.gamesFile, std::string("cannot write the games (") + std::strerror(errno) + ")");
    return 2;
  }

  machine::Reset();
  const Places places = FindPlaces(options);
  machine::SetDataDirectory(places.data);
  machine::SetSaveDirectory(places.saves);
  // Said before anything is played, not at the name entry after a game.
  if (options.replayFile.empty()) {
    if (std::string why = machine::CheckSavedFiles(); !why.empty()) {
      std::cerr << "grimblewheel: " << why << "\n";
      return 1;
    }
  }
  std::unique_ptr<tape::Replayer> replay;
  if (!options.replayFile.empty()) {
    replay = tape::LoadReplay(options.replayFile, GRIMBLE_VERSION, machine::ReadDataFileUnrecorded,
                              error);
    if (!replay) {
      Say(options.replayFile, error);
      return 1;
    }
    machine::SetSaveDirectory(options.savesDir);
  }
  tape::Recorder record;
  if (!options.recordFile.empty() && !record.Open(options.recordFile, GRIMBLE_VERSION)) {
    Say(options.recordFile, "cannot write the recording (" + record.Why() + ")");
    return 1;
  }
  // The later runs of --timedemo N play the same script again.
  const Script replayed = options.timedemoRuns > 1 ? script : Script{};
  ScriptPlayer player(std::move(script), hasScript, parts.writePng);
  std::unique_ptr<Backend> backend;
  if (options.headless) {
    auto headless =
        std::make_unique<HeadlessBackend>(std::move(player), options.clockDayNs, options.wavFile);
    if (std::string err = headless->OpenWav(); !err.empty()) {
      Say(options.wavFile, "cannot write the sound (" + err + ")");
      return 2;
    }
    backend = std::move(headless);
  } else {
    backend = parts.makeRealTime(options, std::move(player), error);
    if (!backend) {
      std::cerr << "grimblewheel: " << error << "\n";
      return 1;
    }
  }
  SetActiveBackend(backend.get());
  tape::replayer = replay.get();
  if (!options.recordFile.empty()) tape::recorder = &record;
  if (tape::recorder && !options.note.empty()) {
    tape::recorder->Note(options.note);
    gameSummary.Token(options.note);  // the run's own lines as its replay's
  }
  tape::noteHeard = [](std::string_view text) { gameSummary.Token(text); };
  gameSummary.Clock([] { return ActiveBackend().RunNs(); });

  const auto wallStart = std::chrono::steady_clock::now();
  int status = 0;
  try {
    program();
  } catch (const ProgramEnd& end) {
    status = end.status;
    machine::ProgramEnded(status);
  }
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  if (tape::recorder) {
    tape::recorder = nullptr;
    if (std::string err = record.Finish(status); !err.empty()) Say(options.recordFile, err);
  }
  tape::replayer = nullptr;
  // A run cut short by an output that failed is not the recorded one.
  if (AnOutputFailed()) replay.reset();
  if (replay && !replay->WasStopped()) {
    if (std::string err = replay->CheckEnd(status); !err.empty()) {
      Say(options.replayFile, err);
      status = 1;
    }
  }
  if (replay && replay->CutOffAtNs() >= 0) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", replay->CutOffAtNs() / 1e9);
    Say(options.replayFile, std::string("the recording was cut off ") + seconds +
                                " into the run; replayed up to there");
  }

  if (std::string err = gameSummary.Close(); !err.empty())
    OutputFailed(options.gamesFile, "games", err);
  if (AnOutputFailed()) status = 1;
  trace.Exit(backend->RunNs(), status);
  trace.Close();
  backend->Shutdown(status);
  SetActiveBackend(nullptr);
  if (AnOutputFailed()) status = 1;
  if (options.timedemo) {
    const int64_t frames = FramesDone();
    std::printf("%lld frames in %.3f s (%.0f fps)\n", static_cast<long long>(frames), wallSeconds,
                wallSeconds > 0 ? frames / wallSeconds : 0.0);
  }
  // Each run after the first on a new machine, in the same process: the
  // code is warm (in the page, compiled by the browser's optimising tier),
  // so these frames show the steady speed a player sees.
  int64_t laterFrames = 0;
  double laterSeconds = 0;
  for (int run = 2; run <= options.timedemoRuns && status == 0; ++run) {
    machine::Reset();
    HeadlessBackend headless(ScriptPlayer(replayed, hasScript, parts.writePng), options.clockDayNs,
                             "");
    SetActiveBackend(&headless);
    const int64_t framesBefore = FramesDone();
    const auto start = std::chrono::steady_clock::now();
    try {
      program();
    } catch (const ProgramEnd& end) {
      status = end.status;
      machine::ProgramEnded(status);
    }
    laterSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    laterFrames += FramesDone() - framesBefore;
    headless.Shutdown(status);
    SetActiveBackend(nullptr);
  }
  if (laterFrames > 0)
    std::printf("runs 2 to %d: %lld frames in %.3f s, %.2f us a frame\n", options.timedemoRuns,
                static_cast<long long>(laterFrames), laterSeconds, laterSeconds * 1e6 / laterFrames);
  return status;
}

}  // namespace host
