#include "board/sandbox.h"

#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <poll.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/filter.h>
#include <linux/seccomp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace board {
namespace {

using Clock = std::chrono::steady_clock;

// The sanitizers reserve terabytes of address space: there the limit
// watches the resident size instead.
#ifdef GRIMBLE_BOARD_SANITIZED
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif

// The only program the child may start, at an address fixed for the board's
// life: the filter lets execve through with this very pointer only.
const char kProgramInside[] = "/game";
constexpr size_t kErrorsKept = 4096;
constexpr int kExecFd = 3, kAliveFd = 4;
constexpr size_t kMostBinds = 16;

// ---- The system calls a replay makes -----------------------------------

// What the game (and, in a sanitized build, its runtime) calls while it
// replays; anything else fails with EPERM. No sockets, no new processes or
// threads, no ptrace, no mounts, no namespaces, no ioctl.
constexpr int kAllowed[] = {
    SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(readv), SCMP_SYS(writev), SCMP_SYS(pread64),
    SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(close), SCMP_SYS(lseek), SCMP_SYS(fstat),
    SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(access),
    SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(readlinkat),
    SCMP_SYS(getdents64), SCMP_SYS(getcwd), SCMP_SYS(fcntl), SCMP_SYS(dup), SCMP_SYS(dup2),
    SCMP_SYS(dup3), SCMP_SYS(pipe), SCMP_SYS(pipe2), SCMP_SYS(mmap), SCMP_SYS(munmap),
    SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(madvise), SCMP_SYS(brk), SCMP_SYS(futex),
    SCMP_SYS(set_robust_list), SCMP_SYS(set_tid_address), SCMP_SYS(rseq), SCMP_SYS(arch_prctl),
    SCMP_SYS(prctl), SCMP_SYS(prlimit64), SCMP_SYS(getrlimit), SCMP_SYS(rt_sigaction),
    SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack), SCMP_SYS(getpid),
    SCMP_SYS(gettid), SCMP_SYS(getppid), SCMP_SYS(getuid), SCMP_SYS(geteuid), SCMP_SYS(getgid),
    SCMP_SYS(getegid), SCMP_SYS(uname), SCMP_SYS(sched_getaffinity), SCMP_SYS(sched_yield),
    SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday), SCMP_SYS(time),
    SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(getrandom), SCMP_SYS(getrusage),
    SCMP_SYS(exit), SCMP_SYS(exit_group)};

// The filter as the kernel takes it, made once.
std::vector<sock_filter> MakeFilter(std::string& error) {
  std::vector<sock_filter> program;
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (!ctx) {
    error = "seccomp_init failed";
    return program;
  }
  bool ok = true;
  for (int call : kAllowed) ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0) == 0;
  // The one start of the program, and signals only to itself (process 1 of
  // its own namespace), as abort() sends them.
  ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(execve), 1,
                              SCMP_A0(SCMP_CMP_EQ, reinterpret_cast<uintptr_t>(kProgramInside))) == 0;
  ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_EQ, 1)) == 0;
  ok = ok &&
       seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, 1)) == 0;
  const int fd = ok ? memfd_create("grimble-seccomp", MFD_CLOEXEC) : -1;
  if (fd >= 0 && seccomp_export_bpf(ctx, fd) == 0) {
    const off_t size = lseek(fd, 0, SEEK_END);
    program.resize(static_cast<size_t>(size) / sizeof(sock_filter));
    if (pread(fd, program.data(), program.size() * sizeof(sock_filter), 0) != size)
      program.clear();
  }
  if (fd >= 0) close(fd);
  if (program.empty()) error = "cannot make the system call filter";
  seccomp_release(ctx);
  return program;
}

const std::vector<sock_filter>& Filter(std::string& error) {
  static std::string madeError;
  static const std::vector<sock_filter> filter = MakeFilter(madeError);
  error = madeError;
  return filter;
}

// ---- One user id for each replay at once, under root -----------------------

std::mutex slotsMutex;
std::vector<bool> slotsInUse;

uint32_t TakeSlot() {
  std::lock_guard<std::mutex> lock(slotsMutex);
  for (size_t i = 0; i < slotsInUse.size(); ++i)
    if (!slotsInUse[i]) {
      slotsInUse[i] = true;
      return static_cast<uint32_t>(i);
    }
  slotsInUse.push_back(true);
  return static_cast<uint32_t>(slotsInUse.size() - 1);
}

void GiveSlot(uint32_t slot) {
  std::lock_guard<std::mutex> lock(slotsMutex);
  slotsInUse[slot] = false;
}

// ---- The child, between clone and exec: system calls only --------------

// Everything the child needs, made before the clone.
struct Plan {
  bool asRoot = false;
  bool dryRun = false;  // set up, then end with 0 instead of starting the program
  const char* top = nullptr;  // an existing folder where the new root is mounted
  std::string tmpfsOptions;
  struct Bind {
    std::string from, to;
    bool file = false, exec = false;
  };
  std::vector<Bind> binds;
  std::vector<std::string> folders;                            // made in the new root
  std::vector<std::pair<std::string, std::string>> symlinks;  // link, target
  std::string proc, recordingPath;
  const std::vector<uint8_t>* recording = nullptr;
  int gamesFd = -1, errorsFd = -1, execFd = -1, syncFd = -1;
  Limits limits;
  const std::vector<sock_filter>* filter = nullptr;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

[[noreturn]] void Fail(const char* what) {
  const int saved = errno;
  (void)!write(2, "board: cannot sandbox the replay: ", 34);
  (void)!write(2, what, std::strlen(what));
  if (saved != 0) {
    const char* why = strerrorname_np(saved);
    (void)!write(2, " (", 2);
    if (why) (void)!write(2, why, std::strlen(why));
    (void)!write(2, ")", 1);
  }
  (void)!write(2, "\n", 1);
  _exit(kSetupFailed);
}

void SetLimit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  if (setrlimit(resource, &limit) != 0) Fail("a limit");
}

void ReadOnly(const char* path, bool exec) {
  mount_attr attr{};
  attr.attr_set = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV |
                  (exec ? 0 : MOUNT_ATTR_NOEXEC);
  if (syscall(SYS_mount_setattr, AT_FDCWD, path, AT_RECURSIVE, &attr, sizeof attr) != 0)
    Fail("a read-only mount");
}

// The parent is there as long as it holds the other end of the sync pipe.
void DieWithTheBoard(int syncFd) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) Fail("the parent-death signal");
  pollfd p{syncFd, POLLIN, 0};
  if (poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR))) _exit(kSetupFailed);
}

[[noreturn]] void Child(const Plan& plan) {
  // Until the parent has written our identity, nothing else may start.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(kSetupFailed);
  char go = 0;
  if (read(plan.syncFd, &go, 1) != 1) _exit(kSetupFailed);
  const int nullFd = open("/dev/null", O_RDONLY);
  if (nullFd < 0 || dup2(nullFd, 0) != 0 || dup2(plan.gamesFd, 1) != 1 ||
      dup2(plan.errorsFd, 2) != 2)
    _exit(kSetupFailed);
  if (dup2(plan.execFd, kExecFd) != kExecFd || fcntl(kExecFd, F_SETFD, FD_CLOEXEC) != 0 ||
      dup2(plan.syncFd, kAliveFd) != kAliveFd || fcntl(kAliveFd, F_SETFD, FD_CLOEXEC) != 0)
    Fail("descriptors");
  syscall(SYS_close_range, kAliveFd + 1, ~0U, 0);
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  signal(SIGPIPE, SIG_DFL);

  // A private mount view: an empty file system that holds only the program,
  // its data, the libraries and the recording, read-only.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Fail("a private mount view");
  // Copies of what is shown, taken with the board's own identity (which may
  // walk folders the replay's may not) and before the new root hides them.
  int trees[kMostBinds];
  if (plan.binds.size() > kMostBinds) Fail("too many mounts");
  for (size_t i = 0; i < plan.binds.size(); ++i) {
    trees[i] = static_cast<int>(syscall(SYS_open_tree, AT_FDCWD, plan.binds[i].from.c_str(),
                                        OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE));
    if (trees[i] < 0) Fail("a copy of a mount");
  }
  // Root of this user namespace (mapped to the replay's own user outside),
  // with no supplementary groups where the board may drop them.
  if (plan.asRoot && setgroups(0, nullptr) != 0) Fail("groups");
  if (setresgid(0, 0, 0) != 0 || setresuid(0, 0, 0) != 0) Fail("an identity");
  if (mount("grimble-replay", plan.top, "tmpfs", MS_NOSUID | MS_NODEV, plan.tmpfsOptions.c_str()))
    Fail("an empty root");
  if (chdir(plan.top) != 0) Fail("the new root");
  for (const std::string& folder : plan.folders)
    if (mkdir(folder.c_str(), 0755) != 0) Fail("a folder");
  for (const auto& [link, target] : plan.symlinks)
    if (symlink(target.c_str(), link.c_str()) != 0) Fail("a link");
  for (size_t i = 0; i < plan.binds.size(); ++i) {
    const Plan::Bind& b = plan.binds[i];
    if (b.file) {
      const int fd = open(b.to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0555);
      if (fd < 0) Fail("a file");
      close(fd);
    }
    if (syscall(SYS_move_mount, trees[i], "", AT_FDCWD, b.to.c_str(), MOVE_MOUNT_F_EMPTY_PATH))
      Fail("a bind mount");
    close(trees[i]);
    ReadOnly(b.to.c_str(), b.exec);
  }
  if (plan.recording) {
    const int fd = open(plan.recordingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) Fail("the recording");
    for (size_t at = 0; at < plan.recording->size();) {
      const ssize_t n = write(fd, plan.recording->data() + at, plan.recording->size() - at);
      if (n <= 0) Fail("the recording");
      at += static_cast<size_t>(n);
    }
    close(fd);
  }
  // The process table of this namespace alone (the sanitizers read their
  // own maps, the game reopens its answer pipe as /proc/self/fd/1).
  if (mount("proc", plan.proc.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY,
            nullptr) != 0)
    Fail("a process table");
  if (syscall(SYS_pivot_root, ".", ".") != 0) Fail("pivot_root");
  if (umount2(".", MNT_DETACH) != 0) Fail("the old root");
  if (chdir("/") != 0) Fail("the new root");
  ReadOnly("/", true);

  SetLimit(RLIMIT_CPU, static_cast<rlim_t>(plan.limits.cpuSeconds));
  if (kLimitAddressSpace) SetLimit(RLIMIT_AS, static_cast<rlim_t>(plan.limits.memoryBytes));
  SetLimit(RLIMIT_FSIZE, static_cast<rlim_t>(plan.limits.fileBytes));
  SetLimit(RLIMIT_NOFILE, static_cast<rlim_t>(plan.limits.files));
  SetLimit(RLIMIT_CORE, 0);

  // No capability now or after the exec, even as root of the namespace.
  if (prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
                                   SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED |
                                   SECBIT_NO_CAP_AMBIENT_RAISE |
                                   SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED) != 0)
    Fail("secure bits");
  for (int cap = 0; cap <= 63; ++cap)
    if (prctl(PR_CAPBSET_DROP, cap) != 0 && errno != EINVAL) Fail("the bounding set");
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2] = {};
  if (syscall(SYS_capset, &header, none) != 0) Fail("capabilities");
  // The identity changes cleared the parent-death signal.
  DieWithTheBoard(kAliveFd);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail("no new privileges");
  const sock_fprog program{static_cast<unsigned short>(plan.filter->size()),
                           const_cast<sock_filter*>(plan.filter->data())};
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) Fail("the system call filter");
  if (plan.dryRun) _exit(0);
  execve(kProgramInside, plan.argv.data(), plan.envp.data());
  Fail("the program");
}

// ---- The parent ---------------------------------------------------------

bool WriteFile(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// The child's identity: its own user under root, the board's otherwise.
bool MapIdentity(pid_t pid, bool asRoot, uint32_t uid) {
  const std::string proc = "/proc/" + std::to_string(pid) + "/";
  const std::string outsideUid = std::to_string(asRoot ? uid : geteuid());
  const std::string outsideGid = std::to_string(asRoot ? uid : getegid());
  return (asRoot || WriteFile(proc + "setgroups", "deny")) &&
         WriteFile(proc + "uid_map", "0 " + outsideUid + " 1\n") &&
         WriteFile(proc + "gid_map", "0 " + outsideGid + " 1\n");
}

int64_t ResidentBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
  int64_t size = 0, resident = 0;
  in >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

struct Pipe {
  int read = -1, write = -1;
  bool Open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
  ~Pipe() {
    if (read >= 0) close(read);
    CloseWrite();
  }
};

// Adds what is there to read; false at its end.
bool Drain(int fd, std::string& into, size_t keep, int64_t& total) {
  char buffer[16384];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  total += n;
  if (into.size() < keep) into.append(buffer, std::min(static_cast<size_t>(n), keep - into.size()));
  return true;
}

void AddFolderOrLink(Plan& plan, const char* path) {
  struct stat st{};
  if (lstat(path, &st) != 0) return;
  const std::string inside = path + 1;  // relative to the new root
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n > 0) plan.symlinks.emplace_back(inside, std::string(target, static_cast<size_t>(n)));
  } else if (S_ISDIR(st.st_mode)) {
    plan.folders.push_back(inside);
    plan.binds.push_back({path, inside, false, true});
  }
}

// True unless the program is a static one, which needs no loader (no
// PT_INTERP among its program headers).
bool NeedsLibraries(const std::string& program) {
  const int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  Elf64_Ehdr header{};
  bool dynamic = true;
  if (pread(fd, &header, sizeof header, 0) == sizeof header &&
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
      header.e_phentsize == sizeof(Elf64_Phdr) && header.e_phnum < 256) {
    std::vector<Elf64_Phdr> parts(header.e_phnum);
    const auto bytes = static_cast<ssize_t>(parts.size() * sizeof(Elf64_Phdr));
    if (pread(fd, parts.data(), static_cast<size_t>(bytes), static_cast<off_t>(header.e_phoff)) ==
        bytes)
      dynamic = std::any_of(parts.begin(), parts.end(),
                            [](const Elf64_Phdr& p) { return p.p_type == PT_INTERP; });
  }
  close(fd);
  return dynamic;
}

// The system's libraries, as the program's loader finds them.
void AddLibraries(Plan& plan) {
  plan.folders.push_back("usr");
  plan.folders.push_back("etc");
  for (const char* path : {"/usr/lib", "/usr/lib64", "/usr/lib32", "/lib", "/lib64", "/lib32"})
    AddFolderOrLink(plan, path);
  if (access("/etc/ld.so.cache", R_OK) == 0)
    plan.binds.push_back({"/etc/ld.so.cache", "etc/ld.so.cache", true, false});
}

Ending Run(const Sandboxed& sandbox, const std::vector<uint8_t>* recording, bool dryRun) {
  Ending end;
  std::string filterError;
  const std::vector<sock_filter>& filter = Filter(filterError);
  if (filter.empty()) {
    end.status = kSetupFailed << 8;
    end.errors = "board: " + filterError;
    return end;
  }
  Plan plan;
  plan.asRoot = geteuid() == 0;
  plan.dryRun = dryRun;
  plan.top = sandbox.mountPoint.c_str();
  plan.limits = sandbox.limits;
  plan.filter = &filter;
  const size_t recordingBytes = recording ? recording->size() : 0;
  plan.tmpfsOptions = "size=" + std::to_string(recordingBytes + (64 << 10)) +
                      ",nr_inodes=64,mode=0755";
  plan.folders = {"proc"};
  plan.proc = "proc";
  if (!dryRun) {
    if (NeedsLibraries(sandbox.program)) AddLibraries(plan);
    plan.folders.push_back("data");
    plan.binds.push_back({sandbox.data, "data", false, false});
    plan.binds.push_back({sandbox.program, kProgramInside + 1, true, true});
    plan.recording = recording;
    plan.recordingPath = "run.gwrec";
  }
  std::vector<std::string> args = {sandbox.program, "--headless", "--data",  "/data", "--replay",
                                   "run.gwrec",     "--games",    "/proc/self/fd/1"};
  for (std::string& a : args) plan.argv.push_back(a.data());
  plan.argv.push_back(nullptr);
  // Leak checking forks a tracer, which the filter forbids.
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  plan.envp = {asan.data(), nullptr};

  Pipe games, errors, execed, sync;
  if (!games.Open() || !errors.Open() || !execed.Open() || !sync.Open()) {
    end.status = kSetupFailed << 8;
    end.errors = "board: cannot start the replay (pipes)";
    return end;
  }
  plan.gamesFd = games.write;
  plan.errorsFd = errors.write;
  plan.execFd = execed.write;
  plan.syncFd = sync.read;

  const uint32_t slot = TakeSlot();
  const uint32_t uid = sandbox.firstUid + slot;
  // The game reopens its answer pipe by name, which checks the pipe's owner.
  if (plan.asRoot && fchown(games.write, uid, uid) != 0) {
    GiveSlot(slot);
    end.status = kSetupFailed << 8;
    end.errors = "board: cannot start the replay (the answer pipe)";
    return end;
  }
  constexpr unsigned long kFlags = CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWNET |
                                   CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWCGROUP;
  // A raw clone, as fork does it but into the new namespaces at once: the
  // child is process 1 of its own, and all it starts dies with it.
  const pid_t pid = static_cast<pid_t>(syscall(SYS_clone, kFlags | SIGCHLD, nullptr, nullptr,
                                               nullptr, nullptr));
  if (pid == 0) Child(plan);
  games.CloseWrite();
  errors.CloseWrite();
  execed.CloseWrite();
  if (pid < 0) {
    GiveSlot(slot);
    end.status = kSetupFailed << 8;
    end.errors = std::string("board: cannot start the replay (clone: ") + strerror(errno) + ")";
    return end;
  }
  const bool mapped = MapIdentity(pid, plan.asRoot, uid);
  if (!mapped || write(sync.write, "g", 1) != 1) kill(pid, SIGKILL);

  const auto deadline = Clock::now() + std::chrono::milliseconds(sandbox.limits.wallMs);
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  int64_t gamesTotal = 0, errorsTotal = 0;
  bool gamesOpen = true, errorsOpen = true, execOpen = true, exited = false;
  while (!exited || gamesOpen || errorsOpen) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      end.overTime = true;
      break;
    }
    // Until the exec the child is a copy of the board, whose memory is not the replay's.
    if (!kLimitAddressSpace && !execOpen && ResidentBytes(pid) > sandbox.limits.memoryBytes) {
      end.overMemory = true;
      break;
    }
    pollfd p[4] = {{exited ? -1 : pidfd, POLLIN, 0},
                   {gamesOpen ? games.read : -1, POLLIN, 0},
                   {errorsOpen ? errors.read : -1, POLLIN, 0},
                   {execOpen ? execed.read : -1, POLLIN, 0}};
    // Wakes at output or the child's end; the timeout lets the limits be checked.
    const int wait = static_cast<int>(std::min<int64_t>(left, kLimitAddressSpace ? 1000 : 20));
    if (poll(p, 4, wait) < 0 && errno != EINTR) break;
    if (p[1].revents) gamesOpen = Drain(games.read, end.games, sandbox.limits.fileBytes, gamesTotal);
    if (p[2].revents) errorsOpen = Drain(errors.read, end.errors, kErrorsKept, errorsTotal);
    if (p[3].revents) {
      // Run or gone: the board's side of the sync pipe may close.
      char byte;
      if (read(execed.read, &byte, 1) <= 0) {
        execOpen = false;
        sync.CloseWrite();
      }
    }
    if (gamesTotal > sandbox.limits.fileBytes || errorsTotal > sandbox.limits.fileBytes) {
      end.overOutput = true;
      break;
    }
    if (p[0].revents || pidfd < 0) {
      siginfo_t info{};
      exited = waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
  }
  // Killing process 1 of the namespace ends every process in it.
  kill(pid, SIGKILL);
  while (wait4(pid, &end.status, 0, &end.usage) < 0 && errno == EINTR) {
  }
  if (pidfd >= 0) close(pidfd);
  GiveSlot(slot);
  return end;
}

}  // namespace

Ending RunSandboxed(const Sandboxed& sandbox, const std::vector<uint8_t>& recording) {
  return Run(sandbox, &recording, false);
}

bool CanSandbox(std::string& why) {
  Sandboxed trial;
  trial.limits.wallMs = 10000;
  const Ending end = Run(trial, nullptr, true);
  if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) return true;
  why = end.errors.empty() ? "the sandbox's trial child failed" : end.errors;
  while (!why.empty() && why.back() == '\n') why.pop_back();
  return false;
}

}  // namespace board
