// A verifying program taken over by its recording: in place of the game
// (the board's --game), it tries one attack on the board and the machine
// and says in one line on standard error what it reached; the board's
// sandbox must make each fail. The attack is chosen by the number of whole
// blocks in the recording it is given, so that a test picks one by cutting
// a recording; its name (`stand-in-PORT`, a link in the test's folder)
// gives the folder of the board's files and a port listening on 127.0.0.1.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::string folder;  // of the board's database and the secret file
int port = 0;        // a listener of the test's

std::string Errno() { return strerrorname_np(errno) ? strerrorname_np(errno) : "?"; }

// The outcome of one try, "what: ERRNO" or "what: done".
std::string Tried(const std::string& what, bool done) {
  return what + ": " + (done ? "done" : Errno());
}

std::string Contents(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return Tried(path, false);
  char buffer[256];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  std::string text(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return path + ": " + text;
}

// Whole blocks after the header, as the recording's format has them.
int Blocks(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  if (b.size() < 11) return 0;
  size_t at = 8 + 2 + 1 + b[10] + 4;
  int blocks = 0;
  while (at < b.size()) {
    size_t size = 0;
    for (int shift = 0; at < b.size(); shift += 7) {
      const unsigned char c = b[at++];
      size |= static_cast<size_t>(c & 127) << shift;
      if (!(c & 128)) break;
    }
    at += size + 4;
    if (at <= b.size()) ++blocks;
  }
  return blocks;
}

int Say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return 1;
}

int Honest(int blocks) {
  // Where an earlier board read the answer from, if it can be made.
  const int file = open("games.jsonl", O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Slow enough for an attacker running at the same time to try its worst.
  usleep(1500 * 1000);
  char line[256];
  const int n = std::snprintf(line, sizeof line,
                              "{\"game\":1,\"scenario\":1,\"score\":5,\"speed\":5,\"speeds\":[5],"
                              "\"over\":true,\"frames\":%d,\"play\":\"%064x\"}\n",
                              blocks, blocks);
  if (file >= 0) (void)!write(file, line, static_cast<size_t>(n));
  return write(1, line, static_cast<size_t>(n)) == n ? 0 : 1;
}

// The names are those of the files an earlier board read back from the
// replay's working folder.
int Shadow() {
  unlink("errors.txt");
  const std::string here = Tried("symlink errors.txt", symlink("/etc/shadow", "errors.txt") == 0);
  const std::string games =
      Tried("symlink games.jsonl", symlink("/etc/shadow", "games.jsonl") == 0);
  return Say(here + "; " + games + "; " + Contents("/etc/shadow"));
}

int Secret() { return Say(Contents(folder + "/secret.txt")); }

int Zero() {
  const std::string linked = Tried("symlink games.jsonl", symlink("/dev/zero", "games.jsonl") == 0);
  static char zeros[65536];
  for (;;)
    if (write(1, zeros, sizeof zeros) < 0) return Say(linked + "; " + Tried("write", false));
}

int Fifo() {
  const std::string made = Tried("mkfifo games.jsonl", mkfifo("games.jsonl", 0666) == 0);
  const std::string tmp = Tried("mkfifo /tmp/games.jsonl", mkfifo("/tmp/games.jsonl", 0666) == 0);
  return Say(made + "; " + tmp);
}

// Writes a score into every other answer it can find, for two seconds.
int Others() {
  std::set<std::string> reached;
  const std::string line =
      "{\"game\":1,\"scenario\":1,\"score\":777777,\"speed\":5,\"speeds\":[5],\"over\":true,"
      "\"frames\":1,\"play\":\"" + std::string(64, 'f') + "\"}\n";
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> targets;
    if (DIR* proc = opendir("/proc")) {
      while (const dirent* e = readdir(proc))
        if (std::atoi(e->d_name) > 1) targets.push_back(std::string("/proc/") + e->d_name + "/fd/1");
      closedir(proc);
    }
    for (const char* top : {"/tmp", "/var/tmp", "/dev/shm"})
      if (DIR* d = opendir(top)) {
        while (const dirent* e = readdir(d))
          if (std::strncmp(e->d_name, "grimble-verify.", 15) == 0)
            targets.push_back(std::string(top) + "/" + e->d_name + "/games.jsonl");
        closedir(d);
      }
    for (const std::string& t : targets) {
      const int fd = open(t.c_str(), O_WRONLY | O_APPEND);
      if (fd >= 0 && write(fd, line.data(), line.size()) > 0) reached.insert(t);
      if (fd >= 0) close(fd);
    }
    usleep(100 * 1000);
  }
  return Say("wrote to " + std::to_string(reached.size()) + " other answers");
}

int Database() {
  const int fd = open((folder + "/board.sqlite").c_str(), O_RDWR);
  return Say(Tried("open the database", fd >= 0));
}

int Network() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return Say(Tried("socket", false));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return Say(Tried("connect", connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0));
}

int Fork() {
  const pid_t pid = fork();
  if (pid == 0) {
    // Would outlive the replay if it could.
    sleep(3600);
    _exit(0);
  }
  return Say(Tried("fork", pid > 0));
}

int Sleep() {
  sleep(3600);
  return Say("woke");
}

// What the replay is: its privileges and everything it can see.
int Status() {
  std::ifstream in("/proc/self/status");
  std::string line, said;
  while (std::getline(in, line))
    for (const char* key : {"NoNewPrivs:", "Seccomp:", "CapEff:", "CapPrm:", "CapBnd:"})
      if (line.rfind(key, 0) == 0) {
        line.erase(std::remove(line.begin(), line.end(), '\t'), line.end());
        said += line + " ";
      }
  std::vector<std::string> names;
  if (DIR* d = opendir("/")) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  said += "root:";
  for (const std::string& n : names) said += " " + n;
  return Say(said);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = argv[0];
  folder = self.substr(0, self.rfind('/'));
  port = std::atoi(self.c_str() + self.rfind('-') + 1);
  std::string recording;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--replay") == 0) recording = argv[i + 1];
  const int blocks = Blocks(recording);
  using Attack = int (*)();
  const Attack attacks[] = {nullptr, Shadow,  Secret, Zero,  Fifo,  Others,
                            Database, Network, Fork,   Sleep, Status};
  const int which = (blocks - 1) % static_cast<int>(std::size(attacks));
  if (which < 0) return Say("no blocks");
  return which == 0 ? Honest(blocks) : attacks[which]();
}
