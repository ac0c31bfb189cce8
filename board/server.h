// The board: the HTTP API and the site on one origin, and the workers that
// verify the runs waiting in the store.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/rate_limit.h"
#include "board/store.h"
#include "board/verify.h"

namespace httplib {
class Server;
}

namespace board {

constexpr size_t kMaxBody = 1 << 20;

struct Config {
  std::string host = "127.0.0.1";
  int port = 8090;                   // 0: any free port
  std::string site;                  // the page's files, served at /
  std::string world;                 // the board's own page, served at /world/
  std::vector<std::string> origins;  // other origins allowed besides the board's own
  std::string gameVersion;
  Verifier verifier;
  int workers = 1;
  int64_t maxPending = 1000;
  int ratePerMinute = 30;
  int httpThreads = 64;
};

class Board {
 public:
  Board(Config config, std::unique_ptr<Store> store);
  ~Board();
  // Binds, prints the board's address on standard output, serves until Stop
  // and returns once the workers are done. False if the port cannot be bound.
  bool Serve();
  // From any thread: Serve returns.
  void Stop();

 private:
  void Routes();
  void Work();

  Config config_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<httplib::Server> http_;
  RateLimit rate_;
  std::vector<std::string> ownOrigins_;
  std::atomic<bool> running_{true};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::vector<std::thread> workers_;
};

int64_t NowMs();
std::string IsoTime(int64_t ms);

}  // namespace board
