// Whole-program runs for the tests: the executable, headless, driven by a
// script, with its trace read back line by line.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game_test {

namespace fs = std::filesystem;

// One frame line of the trace.
struct Frame {
  std::map<std::string, double> value;  // every top-level number
  std::vector<std::vector<int>> enemies;
  int Int(const std::string& key) const {
    auto it = value.find(key);
    EXPECT_NE(it, value.end()) << "no field " << key;
    return it == value.end() ? 0 : static_cast<int>(it->second);
  }
  double T() const { return value.at("t"); }
};

struct Sound {
  double t;
  std::string text;
};

struct GameRun {
  int status = -1;
  std::string errors;  // standard error
  std::string trace;   // the whole trace text
  std::vector<Frame> frames;
  std::vector<Sound> sounds;
  bool sawExit = false;
  int exitInTrace = -1;
  long peakRssKb = 0;  // the program's peak resident memory
};
// The older name; inside a TEST body it would be hidden by testing::Test::Run.
using Run = GameRun;

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The folder of this test process: several builds may run the same tests
// at once. It is removed at exit unless a test failed, to look at then.
inline const fs::path& ProcessFolder() {
  // Never destroyed, so that the exit handler can still use it.
  static const fs::path* root = [] {
    auto* dir =
        new fs::path(fs::path(::testing::TempDir()) / ("grimble_" + std::to_string(::getpid())));
    fs::remove_all(*dir);
    fs::create_directories(*dir);
    std::atexit([] {
      if (!::testing::UnitTest::GetInstance()->Failed()) {
        std::error_code ec;
        fs::remove_all(ProcessFolder(), ec);
      }
    });
    return dir;
  }();
  return *root;
}

// A fresh, empty folder for one test.
inline fs::path TempFolder(const std::string& name) {
  const fs::path dir = ProcessFolder() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A copy of the build's data folder that a test may change.
inline fs::path CopyOfData(const fs::path& into) {
  const fs::path data = into / "data";
  fs::copy(GRIMBLE_DATA_DIR, data, fs::copy_options::recursive);
  return data;
}

// Reads the trace's lines: frames, sounds and the exit. A last line without
// its line end is one the program was stopped in the middle of writing.
inline void ParseTrace(GameRun& run) {
  for (size_t at = 0, end; (end = run.trace.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = run.trace.substr(at, end - at);
    const nlohmann::json item = nlohmann::json::parse(line, nullptr, false);
    EXPECT_TRUE(item.is_object()) << "not a JSON object: " << line;
    if (!item.is_object()) continue;
    Frame f;
    for (const auto& [key, value] : item.items()) {
      if (value.is_number()) f.value[key] = value.get<double>();
      if (key == "enemies") f.enemies = value.get<std::vector<std::vector<int>>>();
    }
    if (item.contains("sound")) {
      run.sounds.push_back({f.value["t"], item["sound"].get<std::string>()});
    } else if (f.value.count("exit")) {
      run.sawExit = true;
      run.exitInTrace = static_cast<int>(f.value["exit"]);
    } else if (f.value.count("frame")) {
      run.frames.push_back(std::move(f));
    }
  }
}

// Runs the game headless in `dir` with the script; extra options follow.
inline GameRun RunScript(const fs::path& dir, const std::string& script,
                         const fs::path& dataDir = GRIMBLE_DATA_DIR,
                         const std::string& extra = "") {
  const fs::path scriptFile = dir / "script.txt";
  const fs::path traceFile = dir / "trace.jsonl";
  const fs::path errorFile = dir / "stderr.txt";
  WriteText(scriptFile, script);
  const std::string command = std::string("cd '") + dir.string() + "' && '" + GRIMBLE_EXE +
                              "' --headless --data '" + dataDir.string() + "' --script '" +
                              scriptFile.string() + "' --trace '" + traceFile.string() + "' " +
                              extra + " 2> '" + errorFile.string() + "' > /dev/null";
  GameRun run;
  // The shell waits for the program, so its usage holds the program's.
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  int raw = -1;
  rusage usage{};
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
    while (wait4(pid, &raw, 0, &usage) < 0 && errno == EINTR) {
    }
  }
  run.peakRssKb = usage.ru_maxrss;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.errors = ReadText(errorFile);
  run.trace = ReadText(traceFile);
  ParseTrace(run);
  return run;
}

inline std::string ScriptFile(const std::string& name) {
  return ReadText(fs::path(GRIMBLE_SOURCE_DIR) / "tests" / "scripts" / name);
}

// The first frame at or after virtual time `ms`, or nullptr.
inline const Frame* FrameAt(const GameRun& run, double ms) {
  for (const Frame& f : run.frames)
    if (f.T() >= ms) return &f;
  return nullptr;
}

// The first frame for which `pred` holds, or nullptr.
template <typename Pred>
const Frame* FirstFrame(const GameRun& run, Pred pred) {
  for (const Frame& f : run.frames)
    if (pred(f)) return &f;
  return nullptr;
}

// The frame rate in every frame of a run: an interval ends at the first
// frame whose clock reading passes the mark by more than a second, and the
// value shown is the frames counted in it. The counters run on across games;
// the program starts with the mark at 0 and no frame counted.
inline void CheckFrameRate(const GameRun& run) {
  double mark = 0;
  int counted = 0;
  for (const Frame& f : run.frames) {
    ++counted;
    const double clock = f.value.at("clock");
    if (mark + 1 < clock) {
      EXPECT_EQ(f.Int("fps"), counted) << "frame " << f.Int("frame");
      mark = std::nearbyint(clock);
      counted = 0;
    } else if (&f != &run.frames.front()) {
      EXPECT_EQ(f.Int("fps"), (&f - 1)->Int("fps")) << "frame " << f.Int("frame");
    }
  }
}

}  // namespace game_test
