// grimblewheel-board: the world highscore table, every score proven by the
// game's own replay of the recording. See docs/board.md.
#include <getopt.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "board/server.h"

namespace {

// What the command line sets.
struct Settings {
  board::Config& config;
  board::StoreOptions& store;
  std::string& db;
};

// A whole number from low to high into `out`, or a line saying what it needs.
bool Number(const char* option, const char* text, long low, long high, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  if (*text && !*end && out >= low && out <= high) return true;
  std::cerr << "grimblewheel-board: --" << option << " needs a whole number from " << low << " to "
            << high << "\n";
  return false;
}

// One option: its name, the name of its value in the usage (none for a
// switch), the usage's words for it, and what it sets; false when its value
// is refused (and said why).
struct Option {
  const char* name;
  const char* value;
  const char* help;
  bool (*apply)(Settings& s, const char* value);
};

// A number option: its name, its bounds and what it sets from the number.
#define GRIMBLE_NUMBER(name, low, high, set)              \
  [](Settings& s, const char* value) {                    \
    long n = 0;                                           \
    if (!Number(name, value, low, high, n)) return false; \
    set;                                                  \
    return true;                                          \
  }

// The options in the order the usage lists them.
const Option kOptions[] = {
    {"port", "N", "listen on 127.0.0.1:N (default 8090; 0 picks a free port)",
     GRIMBLE_NUMBER("port", 0, 65535, s.config.port = static_cast<int>(n))},
    {"host", "ADDR", "listen on ADDR instead of 127.0.0.1",
     [](Settings& s, const char* v) { return s.config.host = v, true; }},
    {"db", "WHERE", "an SQLite file, or postgresql://... (default " GRIMBLE_BOARD_DB ")",
     [](Settings& s, const char* v) { return s.db = v, true; }},
    {"site", "DIR", "the page's files, served at / (default " GRIMBLE_BOARD_SITE ")",
     [](Settings& s, const char* v) { return s.config.site = v, true; }},
    {"world", "DIR", "the board's own page, served at /world/",
     [](Settings& s, const char* v) { return s.config.world = v, true; }},
    {"game", "FILE", "the grimblewheel program that verifies (default " GRIMBLE_BOARD_GAME ")",
     [](Settings& s, const char* v) { return s.config.verifier.game = v, true; }},
    {"data", "DIR", "its data files (default " GRIMBLE_BOARD_DATA ")",
     [](Settings& s, const char* v) { return s.config.verifier.data = v, true; }},
    {"origin", "URL", "another origin whose pages may use the API (repeatable)",
     [](Settings& s, const char* v) { return s.config.origins.push_back(v), true; }},
    {"workers", "N", "verifications at once (default: the processor count)",
     GRIMBLE_NUMBER("workers", 0, 1024, s.config.workers = static_cast<int>(n))},
    {"queue", "N", "runs that may wait for verification (default 1000)",
     GRIMBLE_NUMBER("queue", 0, 10'000'000, s.config.maxPending = n)},
    {"rate", "N", "submissions a minute from one address (default 30)",
     GRIMBLE_NUMBER("rate", 1, 1'000'000, s.config.ratePerMinute = static_cast<int>(n))},
    {"per-address", "N", "open connections from one address (default 256)",
     GRIMBLE_NUMBER("per-address", 1, 1'000'000, s.config.perAddress = static_cast<int>(n))},
    {"threads", "N", "threads that wait on the connections (default 4)",
     GRIMBLE_NUMBER("threads", 1, 256, s.config.eventThreads = static_cast<int>(n))},
    {"body-memory", "MB", "memory for the bodies being received at once (default 64)",
     GRIMBLE_NUMBER("body-memory", 1, 65536, s.config.bodyMemory = static_cast<size_t>(n) << 20)},
    {"proxy", "ADDR", "a proxy in front whose X-Forwarded-For names the client (repeatable)",
     [](Settings& s, const char* v) {
       boost::system::error_code ec;
       boost::asio::ip::make_address(v, ec);
       if (ec) {
         std::cerr << "grimblewheel-board: --proxy needs an IP address, not " << v << "\n";
         return false;
       }
       return s.config.proxies.push_back(v), true;
     }},
    {"cpu", "S", "processor seconds a verification may use (default 30)",
     GRIMBLE_NUMBER("cpu", 1, 3600, s.config.verifier.limits.cpuSeconds = static_cast<int>(n))},
    {"memory", "MB", "memory a verification may use (default 256)",
     GRIMBLE_NUMBER("memory", 1, 65536, s.config.verifier.limits.memoryBytes = int64_t{n} << 20)},
    {"wall", "MS", "milliseconds after which a verification is killed (default 60000)",
     GRIMBLE_NUMBER("wall", 1, 3'600'000, s.config.verifier.limits.wallMs = n)},
    {"retention", "D", "days a refused run keeps its recording (default 7)",
     GRIMBLE_NUMBER("retention", 0, 36500, s.store.retentionMs = int64_t{n} * 24 * 3600 * 1000)},
    {"connections", "N", "PostgreSQL connections of this board at most (default 8)",
     GRIMBLE_NUMBER("connections", 1, 1000, s.store.connections = static_cast<int>(n))},
    {"lease", "S", "seconds a claimed run stays this board's unless renewed (default 30)",
     GRIMBLE_NUMBER("lease", 1, 3600, s.store.leaseMs = int64_t{n} * 1000)},
    {"group", "N", "SQLite: submissions committed in one transaction at most (default 64)",
     GRIMBLE_NUMBER("group", 1, 1024, s.store.group = static_cast<int>(n))},
    {"clocked-only", nullptr, "list only the games played on a board's clock",
     [](Settings& s, const char*) { return s.config.clockedOnly = true, true; }},
    {"help", nullptr, "show this text", nullptr},
};
#undef GRIMBLE_NUMBER

std::string Usage() {
  std::string usage = "usage: grimblewheel-board [options]\n";
  for (const Option& o : kOptions) {
    std::string left = std::string("  --") + o.name + (o.value ? std::string(" ") + o.value : "");
    left.resize(std::max<size_t>(left.size() + 1, 18), ' ');
    usage += left + o.help + "\n";
  }
  return usage;
}

// Reads the command line into `s`; the exit status when the program is to
// end at once (the usage asked for, or a refused option), else -1.
int ParseOptions(int argc, char** argv, Settings& s) {
  std::vector<option> table;
  for (const Option& o : kOptions)
    table.push_back({o.name, o.value ? required_argument : no_argument, nullptr,
                     static_cast<int>(&o - kOptions)});
  table.push_back({nullptr, 0, nullptr, 0});
  opterr = 0;
  for (;;) {
    const int previous = optind;
    const int found = getopt_long(argc, argv, "+:", table.data(), nullptr);
    if (found == -1) break;
    const std::string arg = argv[previous];
    if (found == ':' || found == '?') {
      std::cerr << "grimblewheel-board: "
                << (found == ':' ? arg + " needs a value" : "unknown option " + arg) << "\n"
                << Usage();
      return 2;
    }
    const Option& o = kOptions[found];
    if (!o.apply) {
      std::cout << Usage();
      return 0;
    }
    if (!o.apply(s, optarg)) return 2;
  }
  if (optind < argc) {
    std::cerr << "grimblewheel-board: unknown option " << argv[optind] << "\n" << Usage();
    return 2;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Bodies of up to 1 MiB are taken on many threads. In mappings of their
  // own they go back to the system when freed; in the threads' heaps they
  // would stay there for good.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  board::Config config;
  config.port = 8090;
  config.site = GRIMBLE_BOARD_SITE;
  config.world = GRIMBLE_BOARD_WORLD;
  config.gameVersion = GRIMBLE_VERSION;
  config.verifier.game = GRIMBLE_BOARD_GAME;
  config.verifier.data = GRIMBLE_BOARD_DATA;
  const char* tmp = std::getenv("TMPDIR");
  config.verifier.workDir = tmp && *tmp ? tmp : "/tmp";
  config.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::string db = GRIMBLE_BOARD_DB;
  board::StoreOptions storeOptions;

  Settings settings{config, storeOptions, db};
  if (const int status = ParseOptions(argc, argv, settings); status >= 0) return status;

  // A claim outlives its replay's wall-clock limit only by the start of the
  // replay and the commit of its outcome.
  storeOptions.holdMs = config.verifier.limits.wallMs + 10000;
  std::string why;
  if (config.workers > 0 && !board::CanIsolate(why)) {
    std::cerr << "grimblewheel-board: cannot verify safely here: " << why << "\n";
    return 1;
  }
  if (access(config.verifier.game.c_str(), X_OK) != 0) {
    std::cerr << "grimblewheel-board: " << config.verifier.game << ": no such program\n";
    return 1;
  }
  config.verifier.game = std::filesystem::absolute(config.verifier.game).string();
  config.verifier.data = std::filesystem::absolute(config.verifier.data).string();

  // Other boards on the same PostgreSQL change the table too.
  if (db.find("://") != std::string::npos) config.cacheMs = 1000;
  // Every connection is a descriptor.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  std::unique_ptr<board::Store> store;
  try {
    if (db.find("://") == std::string::npos)
      std::filesystem::create_directories(std::filesystem::absolute(db).parent_path());
    store = board::OpenStore(db, storeOptions);
  } catch (const std::exception& error) {
    std::cerr << "grimblewheel-board: " << error.what() << "\n";
    return 1;
  }

  // The signals go to one thread that stops the board; the replays get
  // their own mask back before they start.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  board::Board server(config, std::move(store));
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.Stop();
  });
  stopper.detach();
  if (std::string error; !server.Serve(error)) {
    std::cerr << "grimblewheel-board: cannot listen on " << config.host << ":" << config.port
              << ": " << error << "\n";
    return 1;
  }
  return 0;
}
