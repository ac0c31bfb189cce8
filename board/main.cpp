// grimblewheel-board: the world highscore table, every score proven by the
// game's own replay of the recording. See docs/board.md.
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include <boost/asio/ip/address.hpp>

#include "board/server.h"

namespace {

const char* const kUsage =
    "usage: grimblewheel-board [options]\n"
    "  --port N        listen on 127.0.0.1:N (default 8090; 0 picks a free port)\n"
    "  --host ADDR     listen on ADDR instead of 127.0.0.1\n"
    "  --db WHERE      an SQLite file, or postgresql://... (default " GRIMBLE_BOARD_DB
    ")\n"
    "  --site DIR      the page's files, served at / (default " GRIMBLE_BOARD_SITE
    ")\n"
    "  --world DIR     the board's own page, served at /world/\n"
    "  --game FILE     the grimblewheel program that verifies (default " GRIMBLE_BOARD_GAME
    ")\n"
    "  --data DIR      its data files (default " GRIMBLE_BOARD_DATA
    ")\n"
    "  --origin URL    another origin whose pages may use the API (repeatable)\n"
    "  --workers N     verifications at once (default: the processor count)\n"
    "  --queue N       runs that may wait for verification (default 1000)\n"
    "  --rate N        submissions a minute from one address (default 30)\n"
    "  --per-address N open connections from one address (default 256)\n"
    "  --threads N     threads that wait on the connections (default 4)\n"
    "  --body-memory MB  memory for the bodies being received at once (default 64)\n"
    "  --proxy ADDR    a proxy in front whose X-Forwarded-For names the client (repeatable)\n"
    "  --cpu S         processor seconds a verification may use (default 30)\n"
    "  --memory MB     memory a verification may use (default 256)\n"
    "  --wall MS       milliseconds after which a verification is killed (default 60000)\n"
    "  --retention D   days a refused run keeps its recording (default 7)\n"
    "  --connections N PostgreSQL connections of this board at most (default 8)\n"
    "  --lease S       seconds a claimed run stays this board's unless renewed (default 30)\n"
    "  --group N       SQLite: submissions committed in one transaction at most (default 64)\n"
    "  --clocked-only  list only the games played on a board's clock\n"
    "  --help          show this text\n";

bool Number(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return *text && !*end && out >= low && out <= high;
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

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--clocked-only") {
      config.clockedOnly = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "grimblewheel-board: " << arg << ": unknown or without a value\n" << kUsage;
      return 2;
    }
    const char* value = argv[++i];
    long n = 0;
    auto number = [&](long low, long high) {
      if (Number(value, low, high, n)) return true;
      std::cerr << "grimblewheel-board: " << arg << " needs a whole number from " << low << " to "
                << high << "\n";
      return false;
    };
    if (arg == "--port") {
      if (!number(0, 65535)) return 2;
      config.port = static_cast<int>(n);
    } else if (arg == "--host") {
      config.host = value;
    } else if (arg == "--db") {
      db = value;
    } else if (arg == "--site") {
      config.site = value;
    } else if (arg == "--world") {
      config.world = value;
    } else if (arg == "--game") {
      config.verifier.game = value;
    } else if (arg == "--data") {
      config.verifier.data = value;
    } else if (arg == "--origin") {
      config.origins.push_back(value);
    } else if (arg == "--workers") {
      if (!number(0, 1024)) return 2;
      config.workers = static_cast<int>(n);
    } else if (arg == "--queue") {
      if (!number(0, 10'000'000)) return 2;
      config.maxPending = n;
    } else if (arg == "--rate") {
      if (!number(1, 1'000'000)) return 2;
      config.ratePerMinute = static_cast<int>(n);
    } else if (arg == "--per-address") {
      if (!number(1, 1'000'000)) return 2;
      config.perAddress = static_cast<int>(n);
    } else if (arg == "--body-memory") {
      if (!number(1, 65536)) return 2;
      config.bodyMemory = static_cast<size_t>(n) << 20;
    } else if (arg == "--threads") {
      if (!number(1, 256)) return 2;
      config.eventThreads = static_cast<int>(n);
    } else if (arg == "--proxy") {
      boost::system::error_code ec;
      boost::asio::ip::make_address(value, ec);
      if (ec) {
        std::cerr << "grimblewheel-board: --proxy needs an IP address, not " << value << "\n";
        return 2;
      }
      config.proxies.push_back(value);
    } else if (arg == "--cpu") {
      if (!number(1, 3600)) return 2;
      config.verifier.limits.cpuSeconds = static_cast<int>(n);
    } else if (arg == "--memory") {
      if (!number(1, 65536)) return 2;
      config.verifier.limits.memoryBytes = int64_t{n} << 20;
    } else if (arg == "--wall") {
      if (!number(1, 3'600'000)) return 2;
      config.verifier.limits.wallMs = n;
    } else if (arg == "--retention") {
      if (!number(0, 36500)) return 2;
      storeOptions.retentionMs = int64_t{n} * 24 * 3600 * 1000;
    } else if (arg == "--connections") {
      if (!number(1, 1000)) return 2;
      storeOptions.connections = static_cast<int>(n);
    } else if (arg == "--lease") {
      if (!number(1, 3600)) return 2;
      storeOptions.leaseMs = int64_t{n} * 1000;
    } else if (arg == "--group") {
      if (!number(1, 1024)) return 2;
      storeOptions.group = static_cast<int>(n);
    } else {
      std::cerr << "grimblewheel-board: unknown option " << arg << "\n" << kUsage;
      return 2;
    }
  }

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
