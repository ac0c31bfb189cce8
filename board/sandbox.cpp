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
#include <sys/signalfd.h>
#include <sys/socket.h>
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
#include <cstdio>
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
constexpr int kExecFd = 3, kAliveFd = 4, kRecordingFd = 5;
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
  // Root without a user namespace (one is refused here): the replay is
  // given its own user after the mounts, by the machine's setresuid.
  bool ownUser = false;
  uint32_t uid = 0;
  // Root is no mount point (a chroot): see the chroot below.
  bool chrooted = false;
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
  int recordingFd = -1;  // the recording, copied into the new root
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
  if (plan.recordingFd >= 0 && (dup2(plan.recordingFd, kRecordingFd) != kRecordingFd ||
                                fcntl(kRecordingFd, F_SETFD, FD_CLOEXEC) != 0))
    Fail("descriptors");
  syscall(SYS_close_range, kRecordingFd + 1, ~0U, 0);
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_DFL);

  // A private mount view: an empty file system that holds only the program,
  // its data, the libraries and the recording, read-only.
  // In a chroot whose root is no mount point, the mount that holds it cannot
  // be named, so it cannot be made private here, and a mount made under it
  // could show in the board's own view: the new root goes over /proc (a
  // mount point that can be), which the replay does not need as it is.
  const char* top = plan.chrooted ? "/proc" : plan.top;
  if (mount(nullptr, plan.chrooted ? "/proc" : "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    Fail("a private mount view");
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
  // with no supplementary groups where the board may drop them. Without a
  // user namespace the mounts are made as root, the identity comes below.
  if (plan.asRoot && !plan.ownUser && setgroups(0, nullptr) != 0) Fail("groups");
  if (!plan.ownUser && (setresgid(0, 0, 0) != 0 || setresuid(0, 0, 0) != 0)) Fail("an identity");
  if (mount("grimble-replay", top, "tmpfs", MS_NOSUID | MS_NODEV, plan.tmpfsOptions.c_str()))
    Fail("an empty root");
  if (chdir(top) != 0) Fail("the new root");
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
  if (plan.recordingFd >= 0) {
    const int recordingFd = kRecordingFd;
    const int fd = open(plan.recordingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) Fail("the recording");
    char buffer[16384];
    for (off_t at = 0;;) {
      const ssize_t n = pread(recordingFd, buffer, sizeof buffer, at);
      if (n < 0) Fail("the recording");
      if (n == 0) break;
      if (write(fd, buffer, static_cast<size_t>(n)) != n) Fail("the recording");
      at += n;
    }
    close(fd);
    close(recordingFd);
  }
  // The process table of this namespace alone (the sanitizers read their
  // own maps, the game reopens its answer pipe as /proc/self/fd/1).
  if (mount("proc", plan.proc.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY,
            nullptr) != 0)
    Fail("a process table");
  if (plan.chrooted) {
    // pivot_root needs the old root to be a mount point. A chroot holds as
    // well here: the old mounts stay in this namespace, out of reach, and a
    // process without CAP_SYS_CHROOT (all are dropped below, bounding set
    // too, before the program starts) cannot leave it; no descriptor of a
    // folder outside stays open.
    if (chroot(".") != 0) Fail("chroot");
  } else {
    if (syscall(SYS_pivot_root, ".", ".") != 0) Fail("pivot_root");
    if (umount2(".", MNT_DETACH) != 0) Fail("the old root");
  }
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
  // The replay's own user, with the capabilities it still holds for this
  // (the secure bits keep them through the change, to be dropped at once).
  if (plan.ownUser && (setgroups(0, nullptr) != 0 || setresgid(plan.uid, plan.uid, plan.uid) != 0 ||
                       setresuid(plan.uid, plan.uid, plan.uid) != 0))
    Fail("an identity");
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2] = {};
  if (syscall(SYS_capset, &header, none) != 0) Fail("capabilities");
  // The identity changes cleared the parent-death signal. As process 1 of
  // its namespace the child's getppid is 0: the sync pipe, which only the
  // spawner holds, tells whether its parent is there.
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

// ---- The spawner ---------------------------------------------------------
//
// Every child's start copies its parent's page tables: from the board, that
// costs in proportion to the board's memory (about 25 us a MB here, 5 ms a
// verification for a board of 200 MB). So replays are started
// by a spawner, a copy of the board made while it is small (at its start,
// before the store and the workers), which does nothing else: a worker
// sends it what the replay needs over a socket, with the descriptors, and
// it answers with the replay's pidfd, then with how the replay ended.

// What a worker asks for; the paths follow it in the same message.
struct Request {
  Limits limits;
  uint32_t firstUid = 0;
  uint32_t programBytes = 0, dataBytes = 0, mountBytes = 0;
  bool dryRun = false;
};
constexpr size_t kMostPath = 4096;
// The descriptors that come with it: the answer and refusal pipes, the
// recording, and the socket for this run's answers.
constexpr int kRequestFds = 4;

struct Reply {
  enum Kind : int32_t { kStarted, kFailed, kEnded } kind = kFailed;
  int32_t status = 0;  // as wait4 gives it; the replay's process id when started
  rusage usage{};
  char why[256] = {};
};

bool SendWithFds(int socket, const void* data, size_t size, const int* fds, int count) {
  iovec iov{const_cast<void*>(data), size};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kRequestFds)] = {};
  if (count > 0) {
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * count);
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * count);
    std::memcpy(CMSG_DATA(c), fds, sizeof(int) * count);
  }
  return sendmsg(socket, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

// A whole message and up to `most` descriptors; the size read, or -1.
ssize_t ReceiveWithFds(int socket, void* data, size_t size, int* fds, int most, int& count) {
  iovec iov{data, size};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kRequestFds)] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
  count = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const int got = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
    for (int i = 0; i < got; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (count < most) fds[count++] = fd;
      else close(fd);
    }
  }
  if (n >= 0 && (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) return -1;
  return n;
}

void SendReply(int socket, Reply::Kind kind, const char* why, int fd = -1, pid_t pid = 0) {
  Reply reply;
  reply.kind = kind;
  reply.status = pid;
  if (why) std::strncpy(reply.why, why, sizeof reply.why - 1);
  SendWithFds(socket, &reply, sizeof reply, &fd, fd >= 0 ? 1 : 0);
}

// Set in the spawner at its start: whether the board runs as root (the
// spawner itself may then be root of a user namespace of its own), and
// whether the spawner made the network namespace its replays share.
bool boardIsRoot = false;
bool sharedNetwork = false;
// Whether the replays go without a user namespace (under root, where one is
// refused: in a chroot or a container that allows none), and whether the
// root is no mount point (a chroot), both found at the spawner's start.
bool withoutUserNamespace = false;
bool rootIsNoMount = false;
const char* form = "";

// Setting this makes the board do without user namespaces even where they
// work, to test that form: under root the replays then run as their own
// users all the same, as an ordinary user the board cannot sandbox at all.
constexpr char kNoUserNamespace[] = "GRIMBLE_BOARD_NO_USERNS";

// True if a child may start in a user namespace of its own, by trying it.
bool UserNamespacesWork() {
  const char* off = getenv(kNoUserNamespace);
  if (off && *off) return false;
  const pid_t pid = static_cast<pid_t>(
      syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
  if (pid == 0) _exit(0);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// False in a chroot of a folder that is not a mount of its own.
bool RootIsMountPoint() {
  struct statx st{};
  return statx(AT_FDCWD, "/", 0, STATX_BASIC_STATS, &st) == 0 &&
         (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
         (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// A network namespace with nothing in it, for the spawner and every replay
// it starts: making one for each replay would cost about 0.5 ms, and the
// replays can open no socket to meet in it. As root the spawner stays in
// the machine's user namespace (its replays get users of their own); else
// it becomes root of one of its own, mapped to the board's user.
bool EnterEmptyNetwork() {
  if (boardIsRoot) return unshare(CLONE_NEWNET) == 0;
  const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
  return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 &&
         WriteFile("/proc/self/setgroups", "deny") &&
         WriteFile("/proc/self/uid_map", "0 " + uid + " 1\n") &&
         WriteFile("/proc/self/gid_map", "0 " + gid + " 1\n");
}

// A replay the spawner started, until it ends.
struct Started {
  pid_t pid = -1;
  int reply = -1, execRead = -1, syncWrite = -1;
  uint32_t slot = 0;
};

// Starts one replay for a request; false (and `why`) if it could not.
bool Spawn(const Request& request, const std::string& program, const std::string& data,
           const std::string& mount, const int* fds, Started& started, std::string& why) {
  std::string filterError;
  const std::vector<sock_filter>& filter = Filter(filterError);
  if (filter.empty()) {
    why = "board: " + filterError;
    return false;
  }
  Plan plan;
  plan.asRoot = boardIsRoot;
  if (withoutUserNamespace && !boardIsRoot) {
    why = std::string("board: cannot start the replay (no user namespace") +
          (getenv(kNoUserNamespace) ? ", as " + std::string(kNoUserNamespace) + " asks" : "") +
          ", and only root can give a replay an identity of its own without one)";
    return false;
  }
  plan.ownUser = withoutUserNamespace;
  plan.chrooted = withoutUserNamespace && rootIsNoMount;
  plan.dryRun = request.dryRun;
  plan.top = mount.c_str();
  plan.limits = request.limits;
  plan.filter = &filter;
  struct stat recording{};
  if (fstat(fds[2], &recording) != 0) recording.st_size = 0;
  plan.tmpfsOptions = "size=" + std::to_string(recording.st_size + (64 << 10)) +
                      ",nr_inodes=64,mode=0755";
  plan.folders = {"proc"};
  plan.proc = "proc";
  if (!request.dryRun) {
    static std::string lastProgram;
    static bool lastNeeds = true;
    if (program != lastProgram) {
      lastProgram = program;
      lastNeeds = NeedsLibraries(program);
    }
    if (lastNeeds) AddLibraries(plan);
    plan.folders.push_back("data");
    plan.binds.push_back({data, "data", false, false});
    plan.binds.push_back({program, kProgramInside + 1, true, true});
    plan.recordingFd = fds[2];
    plan.recordingPath = "run.gwrec";
  }
  std::vector<std::string> args = {program,     "--headless", "--data",  "/data", "--replay",
                                   "run.gwrec", "--games",    "/proc/self/fd/1"};
  for (std::string& a : args) plan.argv.push_back(a.data());
  plan.argv.push_back(nullptr);
  // Leak checking forks a tracer, which the filter forbids.
  std::string asan = "ASAN_OPTIONS=detect_leaks=0";
  plan.envp = {asan.data(), nullptr};

  Pipe execed, sync;
  if (!execed.Open() || !sync.Open()) {
    why = "board: cannot start the replay (pipes)";
    return false;
  }
  plan.gamesFd = fds[0];
  plan.errorsFd = fds[1];
  plan.execFd = execed.write;
  plan.syncFd = sync.read;
  const uint32_t slot = TakeSlot();
  const uint32_t uid = request.firstUid + slot;
  plan.uid = uid;
  // The game reopens its answer pipe by name, which checks the pipe's owner.
  if (plan.asRoot && fchown(fds[0], uid, uid) != 0) {
    GiveSlot(slot);
    why = "board: cannot start the replay (the answer pipe)";
    return false;
  }
  const unsigned long flags = (plan.ownUser ? 0 : CLONE_NEWUSER) | CLONE_NEWNS | CLONE_NEWPID |
                              CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWCGROUP |
                              (sharedNetwork ? 0 : CLONE_NEWNET);
  // A raw clone, as fork does it but into the new namespaces at once: the
  // child is process 1 of its own, and all it starts dies with it.
  const pid_t pid = static_cast<pid_t>(syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr,
                                               nullptr, nullptr));
  if (pid == 0) Child(plan);
  execed.CloseWrite();
  if (pid < 0) {
    GiveSlot(slot);
    why = std::string("board: cannot start the replay (clone: ") + strerror(errno) + ")";
    return false;
  }
  if ((!plan.ownUser && !MapIdentity(pid, plan.asRoot, uid)) || write(sync.write, "g", 1) != 1)
    kill(pid, SIGKILL);
  started.pid = pid;
  started.slot = slot;
  started.reply = fds[3];
  // The child checks the other end of the sync pipe until its exec.
  std::swap(started.execRead, execed.read);
  std::swap(started.syncWrite, sync.write);
  return true;
}

[[noreturn]] void SpawnerMain(int requests, pid_t board) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != board) _exit(0);
  // Nothing of the board's: no socket, no store, no file.
  if (requests > 3) syscall(SYS_close_range, 3, requests - 1, 0);
  syscall(SYS_close_range, requests + 1, ~0U, 0);
  boardIsRoot = geteuid() == 0;
  withoutUserNamespace = !UserNamespacesWork();
  rootIsNoMount = !RootIsMountPoint();
  form = !withoutUserNamespace ? "board: each replay runs in a user namespace of its own"
         : !boardIsRoot        ? ""
         : rootIsNoMount
             ? "board: no user namespace here: each replay runs as a user of its own, chrooted "
               "(the board's root is no mount point)"
             : "board: no user namespace here: each replay runs as a user of its own";
  sharedNetwork = EnterEmptyNetwork();
  // A new user namespace may have cleared the parent-death signal.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != board) _exit(0);
  prctl(PR_SET_NAME, "grimble-spawner");
  // It ends with the board and only then: not at a terminal's Ctrl-C, which
  // the board answers by finishing the replays under way.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_IGN);
  // Descriptors 3 to 9 are taken, so that what comes in never lies where a
  // child puts its own.
  for (;;) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fd >= 10) {
      if (fd >= 0) close(fd);
      break;
    }
  }
  sigset_t children;
  sigemptyset(&children);
  sigaddset(&children, SIGCHLD);
  sigprocmask(SIG_BLOCK, &children, nullptr);
  const int childEnded = signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
  std::vector<Started> running;
  for (;;) {
    std::vector<pollfd> p = {{requests, POLLIN, 0}, {childEnded, POLLIN, 0}};
    for (const Started& r : running) p.push_back({r.execRead, POLLIN, 0});
    if (poll(p.data(), p.size(), -1) < 0) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    if (p[0].revents) {
      struct {
        Request request;
        char paths[3 * kMostPath];
      } message{};
      int fds[kRequestFds], count = 0;
      const ssize_t n =
          ReceiveWithFds(requests, &message, sizeof message, fds, kRequestFds, count);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) _exit(0);  // the board is gone
      const Request& q = message.request;
      if (n >= static_cast<ssize_t>(sizeof q) && count == kRequestFds &&
          q.programBytes < kMostPath && q.dataBytes < kMostPath && q.mountBytes < kMostPath &&
          static_cast<size_t>(n) == sizeof q + q.programBytes + q.dataBytes + q.mountBytes) {
        const char* at = message.paths;
        const std::string program(at, q.programBytes), data(at + q.programBytes, q.dataBytes),
            mount(at + q.programBytes + q.dataBytes, q.mountBytes);
        Started started;
        std::string why;
        if (Spawn(q, program, data, mount, fds, started, why)) {
          const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, started.pid, 0));
          SendReply(started.reply, Reply::kStarted, form, pidfd, started.pid);
          if (pidfd >= 0) close(pidfd);
          running.push_back(started);
        } else {
          SendReply(fds[3], Reply::kFailed, why.c_str());
          close(fds[3]);
        }
        for (int i = 0; i < 3; ++i) close(fds[i]);
      } else {
        for (int i = 0; i < count; ++i) close(fds[i]);
      }
    }
    for (size_t i = 0; i < running.size(); ++i)
      if (p.size() > 2 + i && p[2 + i].revents && running[i].execRead >= 0) {
        // Run or gone: the spawner's side of the sync pipe may close.
        char byte;
        if (read(running[i].execRead, &byte, 1) <= 0) {
          close(running[i].execRead);
          close(running[i].syncWrite);
          running[i].execRead = running[i].syncWrite = -1;
        }
      }
    if (p[1].revents) {
      signalfd_siginfo info;
      while (read(childEnded, &info, sizeof info) > 0) {
      }
      for (;;) {
        Reply ended;
        ended.kind = Reply::kEnded;
        const pid_t pid = wait4(-1, &ended.status, WNOHANG, &ended.usage);
        if (pid <= 0) break;
        for (size_t i = 0; i < running.size(); ++i) {
          if (running[i].pid != pid) continue;
          SendWithFds(running[i].reply, &ended, sizeof ended, nullptr, 0);
          close(running[i].reply);
          if (running[i].execRead >= 0) close(running[i].execRead);
          if (running[i].syncWrite >= 0) close(running[i].syncWrite);
          GiveSlot(running[i].slot);
          running.erase(running.begin() + static_cast<long>(i));
          break;
        }
      }
    }
  }
}

std::mutex spawnerMutex;
int spawnerSocket = -1;
pid_t spawnerPid = -1;

// The spawner's socket, started if it is not running.
int SpawnerSocket() {
  std::lock_guard<std::mutex> lock(spawnerMutex);
  if (spawnerSocket >= 0 && spawnerPid > 0 && waitpid(spawnerPid, nullptr, WNOHANG) == 0)
    return spawnerSocket;
  if (spawnerSocket >= 0) close(spawnerSocket);
  spawnerSocket = -1;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  const pid_t board = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pair[0]);
    SpawnerMain(pair[1], board);
  }
  close(pair[1]);
  if (pid < 0) {
    close(pair[0]);
    return -1;
  }
  // A spawner that stops taking requests holds no worker for long.
  const timeval patience{5, 0};
  setsockopt(pair[0], SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  spawnerPid = pid;
  spawnerSocket = pair[0];
  return spawnerSocket;
}

// Waits for one reply; false past the deadline or if the spawner is gone.
bool AwaitReply(int socket, Clock::time_point deadline, Reply& reply, int& fd) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{socket, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) == 0) return false;
    int count = 0;
    fd = -1;
    const ssize_t n = ReceiveWithFds(socket, &reply, sizeof reply, &fd, 1, count);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(sizeof reply);
  }
}

Ending Run(const Sandboxed& sandbox, const std::vector<uint8_t>* recording, bool dryRun) {
  Ending end;
  end.status = kSetupFailed << 8;
  Pipe games, errors;
  int replies[2] = {-1, -1};
  const int memory = memfd_create("grimble-recording", MFD_CLOEXEC);
  if (!games.Open() || !errors.Open() || memory < 0 ||
      socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, replies) != 0) {
    if (memory >= 0) close(memory);
    end.errors = "board: cannot start the replay (descriptors)";
    return end;
  }
  Pipe reply;  // not a pipe: this run's end of the socket pair, closed as one
  reply.read = replies[0];
  bool written = true;
  for (size_t at = 0; recording && at < recording->size();) {
    const ssize_t n = write(memory, recording->data() + at, recording->size() - at);
    if (n <= 0) {
      written = false;
      break;
    }
    at += static_cast<size_t>(n);
  }
  struct {
    Request request;
    char paths[3 * kMostPath];
  } message{};
  message.request.limits = sandbox.limits;
  message.request.firstUid = sandbox.firstUid;
  message.request.dryRun = dryRun;
  const std::string& program = sandbox.program;
  const std::string& data = sandbox.data;
  const std::string& mount = sandbox.mountPoint;
  const bool fits = program.size() < kMostPath && data.size() < kMostPath && mount.size() < kMostPath;
  if (fits) {
    message.request.programBytes = static_cast<uint32_t>(program.size());
    message.request.dataBytes = static_cast<uint32_t>(data.size());
    message.request.mountBytes = static_cast<uint32_t>(mount.size());
    char* at = message.paths;
    at = std::copy(program.begin(), program.end(), at);
    at = std::copy(data.begin(), data.end(), at);
    std::copy(mount.begin(), mount.end(), at);
  }
  const size_t size = sizeof message.request + program.size() + data.size() + mount.size();
  const int fds[kRequestFds] = {games.write, errors.write, memory, replies[1]};
  bool sent = false;
  // A spawner that died is started again, once.
  for (int attempt = 0; written && fits && !sent && attempt < 2; ++attempt) {
    const int socket = SpawnerSocket();
    sent = socket >= 0 && SendWithFds(socket, &message, size, fds, kRequestFds);
    if (!sent && socket >= 0) kill(spawnerPid, SIGKILL);
  }
  close(memory);
  close(replies[1]);
  games.CloseWrite();
  errors.CloseWrite();
  if (!sent) {
    end.errors = "board: cannot start the replay (the spawner)";
    return end;
  }

  const auto deadline = Clock::now() + std::chrono::milliseconds(sandbox.limits.wallMs);
  Reply started;
  int pidfd = -1;
  if (!AwaitReply(reply.read, deadline, started, pidfd) || started.kind != Reply::kStarted ||
      pidfd < 0) {
    if (pidfd >= 0) close(pidfd);
    end.errors = started.kind == Reply::kFailed ? std::string(started.why)
                                                : "board: cannot start the replay (no answer)";
    return end;
  }
  const pid_t pid = started.status;
  if (dryRun) end.form.assign(started.why, strnlen(started.why, sizeof started.why));
  int64_t gamesTotal = 0, errorsTotal = 0;
  bool gamesOpen = true, errorsOpen = true, exited = false;
  while (!exited || gamesOpen || errorsOpen) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      end.overTime = true;
      break;
    }
    pollfd p[3] = {{exited ? -1 : pidfd, POLLIN, 0},
                   {gamesOpen ? games.read : -1, POLLIN, 0},
                   {errorsOpen ? errors.read : -1, POLLIN, 0}};
    // Wakes at output or the child's end; the timeout lets the limits be checked.
    const int wait = static_cast<int>(std::min<int64_t>(left, kLimitAddressSpace ? 1000 : 20));
    if (poll(p, 3, wait) < 0 && errno != EINTR) break;
    if (p[1].revents) gamesOpen = Drain(games.read, end.games, sandbox.limits.fileBytes, gamesTotal);
    if (p[2].revents) errorsOpen = Drain(errors.read, end.errors, kErrorsKept, errorsTotal);
    if (gamesTotal > sandbox.limits.fileBytes || errorsTotal > sandbox.limits.fileBytes) {
      end.overOutput = true;
      break;
    }
    if (!kLimitAddressSpace && ResidentBytes(pid) > sandbox.limits.memoryBytes) {
      end.overMemory = true;
      break;
    }
    exited = exited || p[0].revents;
  }
  // Killing process 1 of the namespace ends every process in it.
  syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
  close(pidfd);
  Reply ended;
  int none = -1;
  // The spawner answers as soon as it has reaped the replay.
  if (AwaitReply(reply.read, Clock::now() + std::chrono::seconds(10), ended, none) &&
      ended.kind == Reply::kEnded) {
    end.status = ended.status;
    end.usage = ended.usage;
  } else {
    end.status = kSetupFailed << 8;
    end.errors = "board: the replay's end was not told (the spawner is gone)";
  }
  if (none >= 0) close(none);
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
  if (WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) {
    // The trial's answer is the form the spawner found; told once, at start.
    static std::once_flag told;
    std::call_once(told,
                   [&] { std::fprintf(stderr, "grimblewheel-board: %s\n", end.form.c_str()); });
    return true;
  }
  why = end.errors.empty() ? "the sandbox's trial child failed" : end.errors;
  while (!why.empty() && why.back() == '\n') why.pop_back();
  return false;
}

}  // namespace board
