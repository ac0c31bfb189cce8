/*
 * Serves the board's HTTP API and static files, and runs the worker threads that turn pending runs
 * into verified or refused ones. A submission passes the checks in Routes, is stored as pending
 * and signals wake_; a worker in Work claims it, replays it and writes the outcome back, which the
 * GET routes then read. HTTP threads and workers share the store, running_ and wake_. The
 * constructor registers the routes, Serve binds, starts the workers and blocks, and Stop ends both
 * sides.
 */
#include "board/server.h"

#include <httplib.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>

#include "board/intake.h"

namespace board {

using nlohmann::json;

// Wall clock rather than a steady one, because these times are stored with the runs and must still
// mean the same after a restart.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// UTC with milliseconds: 1500 gives 1970-01-01T00:00:01.500Z. gmtime_r fills a tm of the caller's
// own, so HTTP threads can format times at once.
std::string IsoTime(int64_t ms) {
  const std::time_t seconds = ms / 1000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

namespace {

void Reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void Refuse(httplib::Response& res, int status, const std::string& reason) {
  Reply(res, status, {{"error", reason}});
}

// A whole number from low to high, or `fallback` when the parameter is absent.
bool Parameter(const httplib::Request& req, const char* key, int low, int high, int fallback,
               int& out) {
  if (!req.has_param(key)) {
    out = fallback;
    return true;
  }
  // Digits only, so signs and spaces are refused. At most six of them keeps the value at 999999 or
  // less, which std::stoi can hold without throwing.
  const std::string text = req.get_param_value(key);
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::stoi(text);
  return out >= low && out <= high;
}

// The games text is parsed again so that it nests as JSON instead of appearing as a quoted string.
// Game 0, meaning every finished one, is shown as null. "verified" also carries a time for a
// refused run, since finishing sets it either way; "status" tells the two apart.
json RunJson(const Run& run) {
  json o = {{"id", run.id},
            {"name", run.name},
            {"status", run.status},
            {"games", json::parse(GamesJson(run.games))},
            {"submitted", IsoTime(run.submittedMs)}};
  o["game"] = run.game ? json(run.game) : json(nullptr);
  if (run.status == "refused") o["reason"] = run.reason;
  o["verified"] = run.verifiedMs ? json(IsoTime(run.verifiedMs)) : json(nullptr);
  return o;
}

}  // namespace

// rate_ reads config_, not the parameter, which has been moved from by then. This relies on
// config_ being declared before rate_ in the class.
Board::Board(Config config, std::unique_ptr<Store> store)
    : config_(std::move(config)),
      store_(std::move(store)),
      http_(std::make_unique<httplib::Server>()),
      rate_(config_.ratePerMinute) {
  Routes();
}

// After a normal Serve workers_ is already empty. Threads still there must be joined before the
// members they use are destroyed, and destroying a joinable std::thread would end the process.
Board::~Board() {
  Stop();
  for (std::thread& t : workers_) t.join();
}

void Board::Routes() {
  httplib::Server& s = *http_;
  const int threads = config_.httpThreads;
  s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  s.set_payload_max_length(kMaxBody);
  s.set_read_timeout(5, 0);
  s.set_write_timeout(5, 0);
  // A kept-alive connection occupies a pool thread while it idles, so idle ones are dropped after
  // a second.
  s.set_keep_alive_timeout(1);
  s.set_keep_alive_max_count(100);
  s.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
  s.set_file_extension_and_mimetype_mapping("mjs", "text/javascript");
  s.set_file_extension_and_mimetype_mapping("gwrec", "application/octet-stream");

  // Browsers may read the API only from the board's own pages, and no other
  // origin may send it anything.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // A form's body would be parsed (and refused past 8 KiB) by the library.
    if (req.method == "POST" &&
        req.get_header_value("Content-Type").rfind("application/octet-stream", 0) != 0) {
      Refuse(res, 415, "send the recording as application/octet-stream");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Requests without an Origin header, such as those of command line clients, go on to the
    // routes. ownOrigins_ is read without a lock because Serve fills it before it starts
    // listening.
    const std::string origin = req.get_header_value("Origin");
    if (origin.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const bool own = std::find(ownOrigins_.begin(), ownOrigins_.end(), origin) != ownOrigins_.end();
    if (own) {
      res.set_header("Access-Control-Allow-Origin", origin);
      // The answer depends on the Origin header, so caches must keep one copy per origin.
      res.set_header("Vary", "Origin");
      if (req.method == "OPTIONS") {
        res.set_header("Access-Control-Allow-Methods", "GET, POST");
        res.set_header("Access-Control-Allow-Headers", "Content-Type");
        res.status = 204;
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    }
    // Reads from a foreign origin are answered, but without the allow header, so the browser keeps
    // the response from the calling page.
    if (req.method == "GET" || req.method == "HEAD")
      return httplib::Server::HandlerResponse::Unhandled;
    Refuse(res, 403, "requests from another origin are refused");
    return httplib::Server::HandlerResponse::Handled;
  });
  s.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
  });
  // The library also calls this for error statuses the handlers set themselves; those already have
  // a JSON body, which is kept.
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* why = res.status == 413   ? "the body is larger than 1 MiB"
                      : res.status == 404 ? "not found"
                                          : "the request was refused";
    Refuse(res, res.status, why);
  });
  s.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& error) {
          std::cerr << "grimblewheel-board: " << error.what() << "\n";
        }
        Refuse(res, 500, "the board failed; try again");
      });

  // The token is taken first, so a submission refused by a later check still counts against the
  // address. The cheap checks on name and game come before the body is copied and examined.
  // Submit's result picks the status: 503 for a full queue, 200 with the first run's id for a
  // known recording, 202 for a new one, as its verification is still to come.
  s.Post("/api/v1/runs", [this](const httplib::Request& req, httplib::Response& res) {
    if (!rate_.Take(req.remote_addr, NowMs()))
      return Refuse(res, 429, "too many runs from this address; wait a minute");
    std::string name = req.get_param_value("name");
    if (std::string why = CheckName(name); !why.empty()) return Refuse(res, 400, why);
    int game = 0;
    if (!Parameter(req, "game", 1, 100000, 0, game))
      return Refuse(res, 400, "game is the number of a game in the recording, from 1");
    const std::vector<uint8_t> bytes(req.body.begin(), req.body.end());
    if (bytes.size() > kMaxBody) return Refuse(res, 413, "the body is larger than 1 MiB");
    if (std::string why = CheckRecording(bytes, config_.gameVersion); !why.empty())
      return Refuse(res, 400, why);
    const Submission sub =
        store_->Submit(NewId(), name, game, Digest(bytes), bytes, NowMs(), config_.maxPending);
    switch (sub.result) {
      case Submission::Result::kQueueFull:
        res.set_header("Retry-After", "10");
        return Refuse(res, 503, "the verification queue is full; try again soon");
      case Submission::Result::kKnown:
        return Reply(res, 200, {{"id", sub.id}});
      case Submission::Result::kAdded:
        // Only a hint to save waiting: if no worker is asleep at this moment, the run is found at
        // a later look.
        wake_.notify_one();
        return Reply(res, 202, {{"id", sub.id}});
    }
  });

  // The pattern admits just 16 lowercase hex digits, so an id of another shape does not reach the
  // store.
  s.Get("/api/v1/runs/([0-9a-f]{16})", [this](const httplib::Request& req, httplib::Response& res) {
    const std::optional<Run> run = store_->Find(req.matches[1]);
    if (!run) return Refuse(res, 404, "no such run");
    Reply(res, 200, RunJson(*run));
  });

  s.Get("/api/v1/runs/([0-9a-f]{16})/recording",
        [this](const httplib::Request& req, httplib::Response& res) {
          const auto bytes = store_->Recording(req.matches[1]);
          if (!bytes) return Refuse(res, 404, "no such run");
          res.set_content(reinterpret_cast<const char*>(bytes->data()), bytes->size(),
                          "application/octet-stream");
        });

  s.Get("/api/v1/table", [this](const httplib::Request& req, httplib::Response& res) {
    int scenario = 0, limit = 0;
    if (!Parameter(req, "scenario", 1, 2, 1, scenario))
      return Refuse(res, 400, "scenario is 1 (city) or 2 (remulac)");
    if (!Parameter(req, "limit", 1, 1000, 10, limit))
      return Refuse(res, 400, "limit is a whole number from 1 to 1000");
    json entries = json::array();
    for (const TableEntry& e : store_->Table(scenario, limit)) {
      entries.push_back({{"id", e.id},
                         {"game", e.game},
                         {"name", e.name},
                         {"score", e.score},
                         {"scenario", e.scenario},
                         {"speed", e.speed},
                         {"verified", IsoTime(e.verifiedMs)}});
    }
    Reply(res, 200, {{"entries", entries}});
  });

  // Mounts are tried in the order they are added, and "/" matches /world/ paths too, so the more
  // specific one comes first.
  if (!config_.world.empty()) s.set_mount_point("/world", config_.world);
  if (!config_.site.empty()) s.set_mount_point("/", config_.site);
}

bool Board::Serve() {
  int port = config_.port;
  if (port == 0) {
    port = http_->bind_to_any_port(config_.host);
    if (port < 0) return false;
  } else if (!http_->bind_to_port(config_.host, port)) {
    return false;
  }
  for (const std::string& host : {config_.host, std::string("127.0.0.1"), std::string("localhost")})
    ownOrigins_.push_back("http://" + host + ":" + std::to_string(port));
  ownOrigins_.insert(ownOrigins_.end(), config_.origins.begin(), config_.origins.end());
  for (int i = 0; i < config_.workers; ++i) workers_.emplace_back([this] { Work(); });
  std::cout << "grimblewheel-board: http://" << config_.host << ":" << port << "/" << std::endl;
  const bool listened = http_->listen_after_bind();
  // Listening can end without a call to Stop; the workers would then loop on and the joins below
  // would not return.
  Stop();
  // A verification under way ends before the board does.
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  return listened;
}

// running_ is cleared before the wake-up so that a woken worker sees it and leaves. Nothing sets
// it back to true.
void Board::Stop() {
  running_ = false;
  wake_.notify_all();
  http_->stop();
}

// Claims and verifies runs back to back, and sleeps only when none is waiting or the store failed.
// The claimer is made inside the try, so a store error drops it and the next round starts with a
// new one.
void Board::Work() {
  std::unique_ptr<Claimer> claimer;
  while (running_) {
    try {
      if (!claimer) claimer = store_->NewClaimer();
      if (std::optional<Job> job = claimer->Claim()) {
        const Outcome outcome = Choose(Verify(config_.verifier, job->recording), job->game);
        claimer->Finish(*job, outcome, NowMs());
        continue;
      }
    } catch (const StoreError& error) {
      std::cerr << "grimblewheel-board: " << error.what() << "\n";
      claimer.reset();
    }
    // Woken by a submission here; runs stored by other boards are found
    // at the next look.
    std::unique_lock lock(wakeMutex_);
    // No predicate is needed: a spurious wake-up costs one more look, and a missed notification,
    // of a run or of Stop, delays the worker by about 250 ms.
    wake_.wait_for(lock, std::chrono::milliseconds(250));
  }
}

}  // namespace board
