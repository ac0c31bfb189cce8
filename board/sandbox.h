// The replay's sandbox: a child that trusts nothing and is trusted with
// nothing. It starts in namespaces of its own (user, mount, process, network,
// IPC, host name, cgroup; under root without the user one where the
// machine refuses it), sees only the verifying program, its data and the
// recording, read-only, holds no capability, may gain no privilege, may make
// only the system calls a replay makes, and answers over pipes the board
// opened, which the board reads with a size limit and a deadline.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

namespace board {

struct Limits {
  int cpuSeconds = 30;              // RLIMIT_CPU
  int64_t memoryBytes = 256 << 20;  // address space, or resident size under the sanitizers
  int64_t wallMs = 60000;           // killed past this
  int64_t fileBytes = 1 << 20;      // what the replay may answer, each of its two pipes
  int files = 32;                   // RLIMIT_NOFILE
};

struct Sandboxed {
  std::string program;  // the verifying program, an absolute path
  std::string data;     // its data folder, an absolute path
  // An existing folder, where the child's own empty root is mounted in its
  // own mount view (the board's view is left as it is).
  std::string mountPoint = "/tmp";
  // Under root, each replay at once runs as its own user from here up (mapped
  // to root in its own user namespace, or without one where the machine
  // allows none); otherwise as the board's own user.
  uint32_t firstUid = 0x5a000000;
  Limits limits;
};

// How a sandboxed replay ended and what it answered.
struct Ending {
  int status = 0;  // as wait4 gives it
  bool overTime = false, overMemory = false, overOutput = false;
  rusage usage{};
  std::string games;   // its standard output: the --games lines
  std::string errors;  // its standard error, the first few KiB
  std::string form;    // the trial's only: how the sandbox is made on this machine
};

// Status of a child that could not be set up: `errors` says why.
constexpr int kSetupFailed = 125;

// Replays `recording` with `program --headless --data /data --replay
// run.gwrec --games /proc/self/fd/1`.
Ending RunSandboxed(const Sandboxed& sandbox, const std::vector<uint8_t>& recording);

// True if this machine can make the whole sandbox; `why` says what failed.
bool CanSandbox(std::string& why);

}  // namespace board
