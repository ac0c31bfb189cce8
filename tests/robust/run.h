// Runs the whole program as a child process for the robustness tests: with
// a time limit (a hang is a failure, not a stuck test) and its peak memory.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/run.h"

namespace robust_test {

namespace fs = std::filesystem;

struct ChildRun {
  int status = -1;        // exit status, or -1 if it did not exit by itself
  int signal = 0;         // the signal that ended it, if any
  bool timedOut = false;  // killed for running past the limit
  long peakRssKb = 0;     // the program's largest resident set, as last seen
  std::string errors;     // its standard error
  double wallSeconds = 0;
};

// Sanitizer settings of the child: leak checking on, whatever the test's
// own environment says, so that memory the game loses shows at its exit.
constexpr const char* kChildAsanOptions = "detect_leaks=1";

// The peak resident set of the program running as `pid`, or 0 while the
// process is not (yet) the program. The child's own rusage would not do: it
// counts the copy of the test process that the fork made before the exec.
inline long ProgramPeakRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  bool isProgram = false;
  long peak = 0;
  while (status >> key) {
    if (key == "Name:") {
      std::string name;
      status >> name;
      isProgram = name == std::string(GRIMBLE_EXE_PROCESS).substr(0, 15);
    } else if (key == "VmHWM:") {
      status >> peak;
    }
    status.ignore(1 << 20, '\n');
  }
  return isProgram ? peak : 0;
}

// Runs GRIMBLE_EXE with `args` in `dir`; standard error goes to
// dir/stderr.txt.
// A `fileSizeLimit` (bytes, 0 for none) is the largest file it may write.
inline ChildRun RunChild(const fs::path& dir, const std::vector<std::string>& args,
                         double limitSeconds, const char* asanOptions = kChildAsanOptions,
                         rlim_t fileSizeLimit = 0) {
  const fs::path errorFile = dir / "stderr.txt";
  const auto begin = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("ASAN_OPTIONS", asanOptions, 1);
    const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int out = open("/dev/null", O_WRONLY);
    if (err < 0 || out < 0) _exit(126);
    dup2(err, 2);
    dup2(out, 1);
    const rlimit files{fileSizeLimit, fileSizeLimit};
    if (fileSizeLimit && setrlimit(RLIMIT_FSIZE, &files) != 0) _exit(126);
    std::vector<std::string> all{GRIMBLE_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ChildRun run;
  if (child < 0) return run;
  int raw = 0;
  for (;;) {
    // Sampled while it runs: the peak only grows, so the last sample before
    // the exit is the peak but for the last few milliseconds.
    run.peakRssKb = std::max(run.peakRssKb, ProgramPeakRssKb(child));
    if (waitpid(child, &raw, WNOHANG) == child) break;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (seconds > limitSeconds && !run.timedOut) {
      run.timedOut = true;
      kill(child, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) run.signal = WTERMSIG(raw);
  run.errors = game_test::ReadText(errorFile);
  return run;
}

// What the sanitizers print when they find something.
inline bool HasSanitizerReport(const std::string& errors) {
  return errors.find("ERROR: AddressSanitizer") != std::string::npos ||
         errors.find("ERROR: LeakSanitizer") != std::string::npos ||
         errors.find("runtime error:") != std::string::npos;
}

// A headless run of `script` (text) with `data`, writing script.txt and
// trace.jsonl into `dir`; the trace is read back into `trace`.
inline ChildRun RunHeadless(const fs::path& dir, const std::string& script, const fs::path& data,
                            game_test::GameRun& trace, double limitSeconds = 120) {
  game_test::WriteText(dir / "script.txt", script);
  fs::remove(dir / "trace.jsonl");
  ChildRun run =
      RunChild(dir,
               {"--headless", "--data", data.string(), "--script", (dir / "script.txt").string(),
                "--trace", (dir / "trace.jsonl").string()},
               limitSeconds);
  trace = game_test::GameRun{};
  trace.status = run.status;
  trace.errors = run.errors;
  trace.trace = game_test::ReadText(dir / "trace.jsonl");
  game_test::ParseTrace(trace);
  return run;
}

// The time of the exit line in trace text (or its tail), or -1.
inline double ExitTime(const std::string& trace) {
  const size_t at = trace.rfind("\"exit\":");
  if (at == std::string::npos) return -1;
  const size_t t = trace.rfind("{\"t\":", at);
  if (t == std::string::npos) return -1;
  return std::stod(trace.substr(t + 5, 30));
}

}  // namespace robust_test
