// The board: the HTTP API and the site on one origin, and the workers that
// verify the runs waiting in the store.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "board/clock.h"
#include "board/http.h"
#include "board/metrics.h"
#include "board/rate_limit.h"
#include "board/store.h"
#include "board/verify.h"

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
  int httpThreads = 32;              // answers that wait on the store or the disk
  int eventThreads = 4;              // that wait on the connections and answer from memory
  int perAddress = 256;              // open connections from one address
  size_t bodyMemory = 64 << 20;      // bodies being received at once
  std::vector<std::string> proxies;  // whose X-Forwarded-For names the client
  // How long a kept answer of the table or of a run may stand; 0 when only
  // this board's workers change them (one board on SQLite).
  int64_t cacheMs = 0;
  bool clockedOnly = false;  // the table lists only games played on the clock
  ClockRules clock;
};

class Board {
 public:
  Board(Config config, std::unique_ptr<Store> store);
  ~Board();
  // Binds, prints the board's address on standard output, serves until Stop
  // and returns once the workers are done. False, with `error` set, if the
  // port cannot be bound.
  bool Serve(std::string& error);
  // From any thread: Serve returns.
  void Stop();

 private:
  // A kept answer: its body and its ETag.
  struct Kept {
    std::string body, etag;
    int64_t atMs = 0;
    uint64_t generation = 0;
  };

  bool Handle(const http::Request& req, http::Response& res, bool mayBlock);
  bool Route(const http::Request& req, http::Response& res, bool mayBlock);
  void Submit(const http::Request& req, http::Response& res);
  // POST /api/v1/sessions: a session token for a game about to be played.
  void Session(const http::Request& req, http::Response& res);
  bool Table(const http::Request& req, http::Response& res, bool mayBlock);
  bool RunStatus(const http::Request& req, const std::string& id, http::Response& res,
                 bool mayBlock);
  // Answers with the kept answer for `key` if it still stands.
  bool Recall(const std::string& key, bool table, const http::Request& req, http::Response& res);
  // Answers with `body` and keeps it, unless a run (for a table: a run
  // finished) changed since `generation` was read.
  void Keep(const std::string& key, bool table, uint64_t generation, std::string body,
            const http::Request& req, http::Response& res);
  // After a run's status changed; `finished`: it may change the table.
  void Changed(const std::string& id, bool finished);
  void Work();
  // Asks the store for the queue every second: /readyz and /metrics answer
  // from what it found, never waiting on the store themselves.
  void Probe();
  bool Ready() const;
  bool Operations(const http::Request& req, http::Response& res);

  Config config_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<http::Server> http_;
  RateLimit rate_;
  RateLimit sessionRate_;  // tokens, as many as submissions
  std::vector<std::string> ownOrigins_;
  std::atomic<bool> running_{true};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::vector<std::thread> workers_;
  // Answers kept ready: the table's by scenario and limit, the runs' by id.
  std::mutex keptMutex_;
  std::unordered_map<std::string, Kept> kept_;
  std::atomic<uint64_t> runGeneration_{0};    // runs changed
  std::atomic<uint64_t> tableGeneration_{0};  // runs finished
  Metrics metrics_;
  StoreHealth health_;  // the workers' and the prober's view: one line per change
  std::thread prober_;
  std::mutex probeMutex_;
  std::condition_variable probeWake_;
  QueueState queue_;                       // as the last look found it
  std::atomic<int64_t> probeStartedMs_{0};  // 0 while no look is under way
  std::atomic<int64_t> probeOkMs_{0};       // the last look that was answered
  std::atomic<bool> probeFailed_{false};
};

int64_t NowMs();
std::string IsoTime(int64_t ms);

}  // namespace board
