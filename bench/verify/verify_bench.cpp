// Verified runs a second per core, against the same replays run one after
// another from one process: what a verification costs beyond the replay
// itself (the program's start, its libraries, the sandbox, the board's side).
// grimble_verify_bench --game PROGRAM --data DIR --recording FILE [--runs N] [--heap MB]
// (--heap: memory the process holds first, as a busy board does, which
// every child's start copies the page tables of).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/verify.h"
#include "host/start/run.h"
#include "shell/main_loop.h"

namespace {

// Processor time of the live children too (the board's spawner): its own
// to the nanosecond (schedstat), and what it reaped of its own (fields 16
// and 17 of stat, in clock ticks).
double LiveChildrenSeconds() {
  double total = 0;
  const std::string me = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string field, ppid;
    fields >> field >> ppid;
    if (ppid != me) continue;
    for (int i = 5; i < 16; ++i) fields >> field;
    double reaped = 0, t = 0;
    fields >> t;
    reaped += t;
    fields >> t;
    reaped += t;
    std::ifstream sched(entry.path() / "schedstat");
    double ownNs = 0;
    sched >> ownNs;
    total += ownNs / 1e9 + reaped / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return total;
}

double CpuSeconds() {
  double total = LiveChildrenSeconds();
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    total += u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<host::Backend> NoWindow(const host::Options&, host::ScriptPlayer, std::string& e) {
  e = "headless only";
  return nullptr;
}

std::string NoPictures(const std::string&, const uint8_t*, const uint8_t*) { return "no pictures"; }

struct Cost {
  double cpu = 0, wall = 0;
};

template <typename Each>
Cost Measure(int runs, Each each) {
  const double cpu = CpuSeconds(), wall = WallSeconds();
  for (int i = 0; i < runs; ++i)
    if (!each()) {
      std::fprintf(stderr, "grimble_verify_bench: run %d failed\n", i + 1);
      std::exit(1);
    }
  return {(CpuSeconds() - cpu) / runs, (WallSeconds() - wall) / runs};
}

}  // namespace

int main(int argc, char** argv) {
  std::string game, data, recordingFile;
  int runs = 50;
  long heapMb = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--game") game = value;
    else if (key == "--data") data = value;
    else if (key == "--recording") recordingFile = value;
    else if (key == "--runs") runs = std::atoi(value.c_str());
    else if (key == "--heap") heapMb = std::atol(value.c_str());
  }
  if (game.empty() || data.empty() || recordingFile.empty() || runs < 1) {
    std::fprintf(stderr, "usage: grimble_verify_bench --game PROGRAM --data DIR --recording FILE [--runs N] [--heap MB]\n");
    return 2;
  }
  // The board makes sure of its sandbox (and starts its spawner) first.
  std::string why;
  if (!board::CanIsolate(why)) {
    std::fprintf(stderr, "grimble_verify_bench: %s\n", why.c_str());
    return 1;
  }
  std::ifstream in(recordingFile, std::ios::binary);
  const std::vector<uint8_t> recording((std::istreambuf_iterator<char>(in)), {});

  // The reference: the game's own start and the same replay, from this
  // process with everything loaded once. The game's state lives for one
  // run, so each replay gets a copy of the process (fork, no exec).
  const Cost inProcess = Measure(runs, [&] {
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<std::string> args = {"grimblewheel", "--headless", "--data",  data,
                                       "--replay",     recordingFile, "--games", "/dev/null"};
      std::vector<char*> argv2;
      for (std::string& a : args) argv2.push_back(a.data());
      argv2.push_back(nullptr);
      _exit(host::Run(static_cast<int>(args.size()), argv2.data(), shell::Program,
                      {.makeRealTime = NoWindow, .writePng = NoPictures}));
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  });

  // A board's heap, from here on: the reference above ran from a small process.
  std::vector<char> heap(static_cast<size_t>(heapMb) << 20, 1);

  board::Verifier verifier;
  verifier.game = game;
  verifier.data = data;
  verifier.workDir = "/tmp";
  const Cost verified = Measure(runs, [&] {
    const board::Outcome outcome = board::Verify(verifier, recording);
    if (!outcome.verified) std::fprintf(stderr, "%s\n", outcome.reason.c_str());
    return outcome.verified;
  });

  // The sandbox's own part: a child set up to the exec, which it skips.
  const Cost sandbox = Measure(runs, [&] { return board::CanIsolate(why); });

  std::printf("%s%s\n", game.c_str(),
              heapMb ? (", holding " + std::to_string(heapMb) + " MB").c_str() : "");
  std::printf("  the sandbox alone: %.2f ms of processor\n", sandbox.cpu * 1e3);
  std::printf("  from one process: %.2f ms of processor a replay, %.1f replays a second\n",
              inProcess.cpu * 1e3, 1 / inProcess.cpu);
  std::printf("  verified:         %.2f ms of processor a run (%.2f ms wall), %.1f runs a second per core\n",
              verified.cpu * 1e3, verified.wall * 1e3, 1 / verified.cpu);
  std::printf("  ratio %.2f\n", inProcess.cpu / verified.cpu);
  return 0;
}
