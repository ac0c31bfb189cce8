#include "board/verify.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "host/tape/format.h"

namespace board {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The sanitizers reserve terabytes of address space: there the limit
// watches the resident size instead.
#ifdef GRIMBLE_BOARD_SANITIZED
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

constexpr uid_t kNobody = 65534;
constexpr int kSetupFailed = 125;

// Between fork and exec: only system calls. Writes why and exits on failure.
[[noreturn]] void Fail(int fd, const char* what) {
  if (fd >= 0) {
    (void)!write(fd, what, std::strlen(what));
    (void)!write(fd, "\n", 1);
  }
  _exit(kSetupFailed);
}

void CutNetwork(int errFd) {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNET) != 0) Fail(errFd, "board: cannot cut the network (unshare)");
  } else if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    Fail(errFd, "board: cannot cut the network (unshare of a user namespace)");
  }
}

void SetLimit(int resource, rlim_t value, int errFd) {
  const rlimit limit{value, value};
  if (setrlimit(resource, &limit) != 0) Fail(errFd, "board: cannot set a limit");
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int64_t ResidentBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
  int64_t size = 0, resident = 0;
  in >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Waits for the child, killing it past the wall time or the memory.
struct Ending {
  int status = 0;
  bool overTime = false, overMemory = false;
  rusage usage{};
};
Ending Supervise(pid_t pid, const Limits& limits) {
  Ending end;
  const auto deadline = Clock::now() + std::chrono::milliseconds(limits.wallMs);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    const pid_t done = wait4(pid, &end.status, WNOHANG, &end.usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (Clock::now() > deadline) {
      end.overTime = true;
    } else if (!kLimitAddressSpace && ResidentBytes(pid) > limits.memoryBytes) {
      end.overMemory = true;
    }
    if (end.overTime || end.overMemory) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      wait4(pid, &end.status, 0, &end.usage);
      break;
    }
    if (pidfd >= 0) {
      // Wakes at the child's end; the timeout lets the limits be checked.
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, 20);
    } else {
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
  }
  if (pidfd >= 0) close(pidfd);
  return end;
}

}  // namespace

namespace {

// A whole number that fits an int; anything else (a fraction, 1e47) is not
// the game's report and reads as a fault, not as a number cut to size.
int WholeNumber(const nlohmann::json& value) {
  if (!value.is_number_integer()) throw std::invalid_argument("not a whole number");
  const auto n = value.get<int64_t>();
  if (n < INT32_MIN || n > INT32_MAX) throw std::invalid_argument("out of range");
  return static_cast<int>(n);
}

// The play digest as the game writes it: SHA-256 in lower-case hexadecimal.
std::string PlayDigest(const nlohmann::json& value) {
  const auto text = value.get<std::string>();
  if (text.size() != 64 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
    throw std::invalid_argument("not a play digest");
  return text;
}

}  // namespace

Outcome Choose(Outcome outcome, int chosen) {
  if (!outcome.verified || chosen == 0) return outcome;
  const auto index = static_cast<size_t>(chosen);
  std::string why;
  if (index > outcome.games.size())
    why = "the recording has no game " + std::to_string(chosen);
  else if (!outcome.games[index - 1].over)
    why = "game " + std::to_string(chosen) + " did not reach the game over screen";
  if (!why.empty()) {
    outcome.verified = false;
    outcome.reason = why;
    outcome.games.clear();
  }
  return outcome;
}

bool ParseGames(const std::string& text, std::vector<Game>& games) {
  std::istringstream lines(text);
  std::string line;
  try {
    while (std::getline(lines, line)) {
      const auto o = nlohmann::json::parse(line);
      Game g;
      g.scenario = WholeNumber(o.at("scenario"));
      g.score = WholeNumber(o.at("score"));
      g.speed = WholeNumber(o.at("speed"));
      for (const auto& speed : o.at("speeds")) g.speeds.push_back(WholeNumber(speed));
      g.over = o.at("over").get<bool>();
      g.frames = WholeNumber(o.at("frames"));
      g.play = PlayDigest(o.at("play"));
      games.push_back(g);
    }
  } catch (const nlohmann::json::exception&) {
    return false;
  } catch (const std::invalid_argument&) {
    return false;
  }
  return true;
}

std::string ReasonFromErrors(const std::string& errors) {
  std::string line = errors.substr(0, errors.find('\n'));
  const std::string prefix = "grimblewheel: run.gwrec: ";
  if (line.rfind(prefix, 0) == 0) line = line.substr(prefix.size());
  return line;
}

bool CanIsolate(std::string& why) {
  const pid_t pid = fork();
  if (pid < 0) {
    why = std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    CutNetwork(-1);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  why = "a child process cannot be given a network of its own (unshare CLONE_NEWNET)";
  return false;
}

Outcome Verify(const Verifier& verifier, const std::vector<uint8_t>& recording) {
  Outcome outcome;
  // A recording taken during the session (whole blocks, no end) replays up
  // to its last block and ends there with status 0 ("cut off ... replayed up
  // to there"): its games up to there count. One that ends inside a block
  // is refused before it is stored; this keeps it so for runs stored
  // earlier.
  {
    host::tape::TapeIndex index;
    const std::string error =
        host::tape::ScanTape(recording, index, [](const host::tape::Block&) {});
    if (!error.empty() || index.cutInBlock) {
      outcome.reason = error.empty() ? "cut off at byte " + std::to_string(index.cutAtByte) +
                                           ": the recording ends inside a block"
                                     : error;
      return outcome;
    }
  }
  std::string folderTemplate = (fs::path(verifier.workDir) / "grimble-verify.XXXXXX").string();
  if (!mkdtemp(folderTemplate.data())) {
    outcome.reason = "board: cannot make a working folder";
    return outcome;
  }
  const fs::path folder = folderTemplate;
  {
    std::ofstream out(folder / "run.gwrec", std::ios::binary);
    out.write(reinterpret_cast<const char*>(recording.data()),
              static_cast<std::streamsize>(recording.size()));
  }
  const bool asRoot = geteuid() == 0;
  if (asRoot) {
    // The replay runs as nobody: the folder must be its own.
    (void)!chown(folder.c_str(), kNobody, kNobody);
    (void)!chown((folder / "run.gwrec").c_str(), kNobody, kNobody);
  }

  // Everything the child needs is made before the fork.
  const std::string errorsPath = (folder / "errors.txt").string();
  const std::string folderPath = folder.string();
  // The game and its data are reached through descriptors opened before the
  // board's rights are dropped: nobody need not be able to walk the folders
  // they are in (a checkout under a private temporary folder, say).
  constexpr int kDataFd = 4, kGameFd = 5;
  std::vector<std::string> args = {verifier.game, "--headless", "--data",  "/proc/self/fd/4",
                                   "--replay",    "run.gwrec",  "--games", "games.jsonl"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Leak checking forks a tracer, which the process limit forbids.
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  char* envp[] = {asan.data(), nullptr};
  const Limits& limits = verifier.limits;

  // Closed by the exec: until then the child is a copy of the board, whose
  // memory is not the replay's.
  int execed[2];
  if (pipe2(execed, O_CLOEXEC) != 0) {
    fs::remove_all(folder);
    outcome.reason = "board: cannot start the replay";
    return outcome;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(execed[0]);
    close(execed[1]);
    fs::remove_all(folder);
    outcome.reason = "board: cannot start the replay";
    return outcome;
  }
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    signal(SIGPIPE, SIG_DFL);
    const int errFd = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = open("/dev/null", O_RDWR);
    if (errFd < 0 || nullFd < 0) Fail(errFd, "board: cannot open the replay's files");
    dup2(nullFd, 0);
    dup2(nullFd, 1);
    dup2(errFd, 2);
    if (asRoot && fchown(errFd, kNobody, kNobody) != 0) Fail(2, "board: cannot hand over");
    if (dup2(execed[1], 3) != 3 || fcntl(3, F_SETFD, FD_CLOEXEC) != 0) Fail(2, "board: fd");
    const int dataFd = open(verifier.data.c_str(), O_RDONLY | O_DIRECTORY);
    const int gameFd = open(verifier.game.c_str(), O_RDONLY);
    if (dataFd < 0 || gameFd < 0) Fail(2, "board: cannot run the game");
    if (dup2(dataFd, kDataFd) != kDataFd || dup2(gameFd, kGameFd) != kGameFd ||
        fcntl(kGameFd, F_SETFD, FD_CLOEXEC) != 0)
      Fail(2, "board: fd");
    syscall(SYS_close_range, kGameFd + 1, ~0U, 0);
    if (chdir(folderPath.c_str()) != 0) Fail(2, "board: cannot enter the working folder");
    CutNetwork(2);
    if (asRoot && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      Fail(2, "board: cannot become nobody");
    SetLimit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds), 2);
    if (kLimitAddressSpace) SetLimit(RLIMIT_AS, static_cast<rlim_t>(limits.memoryBytes), 2);
    SetLimit(RLIMIT_FSIZE, static_cast<rlim_t>(limits.fileBytes), 2);
    SetLimit(RLIMIT_NOFILE, static_cast<rlim_t>(limits.files), 2);
    SetLimit(RLIMIT_NPROC, 0, 2);
    SetLimit(RLIMIT_CORE, 0, 2);
    fexecve(kGameFd, argv.data(), envp);
    Fail(2, "board: cannot run the game");
  }

  close(execed[1]);
  char byte;
  while (read(execed[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(execed[0]);
  const Ending end = Supervise(pid, limits);
  const std::string errors = ReadFile(folder / "errors.txt");
  const std::string gamesText = ReadFile(folder / "games.jsonl");
  std::error_code ec;
  fs::remove_all(folder, ec);

  const double cpu = end.usage.ru_utime.tv_sec + end.usage.ru_stime.tv_sec +
                     (end.usage.ru_utime.tv_usec + end.usage.ru_stime.tv_usec) / 1e6;
  if (end.overTime) {
    outcome.reason =
        "over the limits: the replay took longer than " + std::to_string(limits.wallMs) + " ms";
  } else if (end.overMemory) {
    outcome.reason = "over the limits: the replay used more than " +
                     std::to_string(limits.memoryBytes >> 20) + " MiB";
  } else if (WIFSIGNALED(end.status)) {
    const int sig = WTERMSIG(end.status);
    if (sig == SIGXCPU || sig == SIGKILL || cpu >= limits.cpuSeconds)
      outcome.reason = "over the limits: the replay used more than " +
                       std::to_string(limits.cpuSeconds) + " s of processor time";
    else if (sig == SIGXFSZ)
      outcome.reason = "over the limits: the replay wrote too much";
    else
      outcome.reason = "the replay failed (signal " + std::to_string(sig) + ")";
  } else if (WEXITSTATUS(end.status) == kSetupFailed) {
    outcome.reason = ReasonFromErrors(errors);
  } else if (WEXITSTATUS(end.status) != 0) {
    const std::string why = ReasonFromErrors(errors);
    outcome.reason =
        why.empty() ? "the replay failed with status " + std::to_string(WEXITSTATUS(end.status))
                    : why;
  } else if (!ParseGames(gamesText, outcome.games)) {
    outcome.reason = "the replay's games do not read";
    outcome.games.clear();
  } else if (outcome.games.empty()) {
    outcome.reason = "no game was played in the recording";
  } else {
    outcome.verified = true;
  }
  return outcome;
}

}  // namespace board
