/*
 * Answers the board's HTTP requests and runs the threads that verify what was submitted. Handle
 * wraps Route, which picks the handler; a request that needs the store or a file while the call
 * may not block returns false with an empty response. Submit queues a recording in the store and
 * wakes a worker, Work claims it, verifies it and writes the outcome back, and Changed then
 * outdates the kept answers that Recall and Keep share under keptMutex_. Probe asks the store for
 * its queue about once a second, so readiness and metrics are answered without waiting for the
 * store. Serve must listen before it fills the own origins and starts the threads, and Stop ends
 * all of them.
 */
#include "board/server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>

#include "board/files.h"
#include "board/intake.h"
#include "board/mark.h"

namespace board {

using nlohmann::json;

// Wall-clock time since 1970, which can jump when the system clock is set; Work measures durations
// with steady_clock instead.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// UTC, with the milliseconds taken from the remainder: 1500 gives 1970-01-01T00:00:01.500Z.
// Expects a time from 1970 on, since the division truncates towards zero. gmtime_r fills the
// caller's tm, so threads share no buffer.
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

// Scripts, styles and everything else only from the board's own origin
// (the page compiles its WebAssembly, styles itself inline), and no page
// of another origin may frame these.
const char* const kPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' blob:; object-src 'none'; base-uri 'none'; "
    "form-action 'self'; frame-ancestors 'self'";

// Leaves the headers alone, so callers may set Retry-After or Cache-Control before it.
void Reply(http::Response& res, int status, const json& body) {
  res.status = status;
  res.type = "application/json";
  res.body = body.dump();
}

// Route reads the "error" field back out of the body to count refusals by reason, so the key must
// stay the same in both places.
void Refuse(http::Response& res, int status, const std::string& reason) {
  Reply(res, status, {{"error", reason}});
}

// A whole number from low to high, or `fallback` when the parameter is absent.
bool Parameter(const http::Request& req, const char* key, int low, int high, int fallback,
               int& out) {
  // The fallback is not held to the range: Submit passes 0 with a low of 1, so 0 can stand for no
  // game chosen.
  if (!req.Has(key)) {
    out = fallback;
    return true;
  }
  const std::string text = req.Param(key);
  // At most six digits keeps stoi far from overflow (999999 at most), and the digit test shuts out
  // signs and spaces. A parameter that is present but empty is an error, not the fallback.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::stoi(text);
  return out >= low && out <= high;
}

// The games arrive as JSON text and are parsed again, so that they nest as a value and not as a
// quoted string. A game of 0 and a verified time of 0 become null.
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

// A run's id in a path: 16 hexadecimal digits.
bool RunId(std::string_view text) {
  // Lower case only. Route tests this before the text becomes a store lookup or part of a cache
  // key.
  return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// FNV-1a: an answer's ETag need only change with its bytes.
std::string Tag(const std::string& body) {
  // The product wraps at 64 bits, as the hash intends. The quotes belong to the ETag itself: 16
  // digits, two quotes and the final null take 19 of the 24 bytes.
  uint64_t h = 14695981039346656037u;
  for (const unsigned char c : body) h = (h ^ c) * 1099511628211u;
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(h));
  return text;
}

// The answer, or 304 when the client holds it already.
void Tagged(const std::string& body, const std::string& etag, const http::Request& req,
            http::Response& res) {
  // Both headers are set before the comparison, so a 304 carries them too. With no-cache a client
  // may keep its copy but must ask again before using it.
  res.Header("ETag", etag);
  res.Header("Cache-Control", "no-cache");
  // A substring search, so the tag is also found in a list of several or behind a W/ prefix.
  if (req.Header("if-none-match").find(etag) != std::string::npos) {
    res.status = 304;
    return;
  }
  res.status = 200;
  res.type = "application/json";
  res.body = body;
}

}  // namespace

// The limiters read config_, not the moved-from parameter, so config_ must stay declared before
// them in the class. Sessions and submissions have the same rate but are counted apart, so one
// does not use up the other.
Board::Board(Config config, std::unique_ptr<Store> store)
    : config_(std::move(config)),
      store_(std::move(store)),
      rate_(config_.ratePerMinute),
      sessionRate_(config_.ratePerMinute) {
  http::Limits limits;
  limits.host = config_.host;
  limits.port = config_.port;
  limits.maxBody = kMaxBody;
  limits.perAddress = config_.perAddress;
  limits.bodyMemory = config_.bodyMemory;
  limits.blockingThreads = config_.httpThreads;
  limits.threads = config_.eventThreads;
  limits.proxies = config_.proxies;
  limits.headers = {{"X-Content-Type-Options", "nosniff"},
                    {"Content-Security-Policy", kPolicy},
                    {"X-Frame-Options", "SAMEORIGIN"},
                    {"Referrer-Policy", "same-origin"}};
  // The handler holds a bare pointer to this board, which must therefore not move while the server
  // lives.
  http_ = std::make_unique<http::Server>(
      limits, [this](const http::Request& req, http::Response& res, bool mayBlock) {
        return Handle(req, res, mayBlock);
      });
}

// After a finished Serve the workers are cleared and the prober joined, so both joins here do
// nothing. They matter when threads still run, as destroying a joinable thread ends the program.
Board::~Board() {
  Stop();
  for (std::thread& t : workers_) t.join();
  if (prober_.joinable()) prober_.join();
}

bool Board::Handle(const http::Request& req, http::Response& res, bool mayBlock) {
  bool done = true;
  try {
    done = Route(req, res, mayBlock);
  } catch (const StoreError& error) {
    std::cerr << "grimblewheel-board: " << error.what() << "\n";
    metrics_.StoreError();
    // Drops whatever Route had set before the store failed, so no half-built answer goes out.
    res = {};
    res.Header("Retry-After", "5");
    Refuse(res, 503, "the board's store is not answering; try again soon");
  }
  // Route may have set origin headers before finding that it would have to block; the next attempt
  // starts from an empty response.
  if (!done) res = {};
  return done;
}

bool Board::Route(const http::Request& req, http::Response& res, bool mayBlock) {
  // Browsers may read the API only from the board's own pages, and no other
  // origin may send it anything.
  if (req.method == "POST" &&
      req.Header("content-type").rfind("application/octet-stream", 0) != 0) {
    // The type is matched as a prefix, so parameters after it are allowed. Browsers ask with
    // OPTIONS before sending this type across origins. The rule holds for sessions as well as
    // recordings.
    Refuse(res, 415, "send the recording as application/octet-stream");
    return true;
  }
  const std::string origin = req.Header("origin");
  if (!origin.empty()) {
    // The whole origin is compared, scheme and port included. A foreign GET still goes on, but
    // without the allow header, so a browser keeps the answer from the page.
    if (std::find(ownOrigins_.begin(), ownOrigins_.end(), origin) != ownOrigins_.end()) {
      res.Header("Access-Control-Allow-Origin", origin);
      res.Header("Vary", "Origin");
      if (req.method == "OPTIONS") {
        res.Header("Access-Control-Allow-Methods", "GET, POST");
        res.Header("Access-Control-Allow-Headers", "Content-Type");
        res.status = 204;
        res.type.clear();
        return true;
      }
    } else if (req.method != "GET") {
      Refuse(res, 403, "requests from another origin are refused");
      return true;
    }
  }

  const std::string& path = req.path;
  constexpr std::string_view kRuns = "/api/v1/runs";
  if (req.method == "POST") {
    if (path == "/api/v1/sessions") {
      if (!mayBlock) return false;
      Session(req, res);
      return true;
    }
    if (path != kRuns) {
      Refuse(res, 404, "not found");
      return true;
    }
    // Must come before Submit, which takes from the rate limiter first: a request turned back here
    // and offered again is counted once.
    if (!mayBlock) return false;
    Submit(req, res);
    // Parsing is possible because Submit's refusals all go through Refuse. A StoreError skips this
    // line and is counted in Handle.
    if (res.status >= 400) metrics_.Refused("intake", json::parse(res.body).value("error", ""));
    return true;
  }
  if (req.method != "GET") {
    Refuse(res, 405, "the board answers GET and POST");
    res.Header("Allow", "GET, HEAD, POST");
    return true;
  }
  if (path == "/api/v1/table") return Table(req, res, mayBlock);
  // Health, readiness and metrics need no store call, so they are answered even when the call may
  // not block.
  if (Operations(req, res)) return true;
  if (path.size() > kRuns.size() + 1 && path.compare(0, kRuns.size() + 1, "/api/v1/runs/") == 0) {
    const std::string rest = path.substr(kRuns.size() + 1);
    if (RunId(rest)) return RunStatus(req, rest, res, mayBlock);
    // 16 digits of id and the 10 characters of "/recording".
    if (rest.size() == 16 + 10 && RunId(rest.substr(0, 16)) &&
        rest.compare(16, 10, "/recording") == 0) {
      if (!mayBlock) return false;
      const auto bytes = store_->Recording(rest.substr(0, 16));
      if (!bytes) {
        Refuse(res, 404, "no such run");
        return true;
      }
      res.type = "application/octet-stream";
      res.body.assign(bytes->begin(), bytes->end());
      return true;
    }
  }
  if (path.rfind("/api/", 0) != 0) {
    if (!mayBlock) return false;
    // The trailing slash in the prefix keeps a path such as /worldwide out. When the world folder
    // does not serve the path, the site folder is tried next.
    if (!config_.world.empty() && (path == "/world" || path.rfind("/world/", 0) == 0) &&
        ServeFile(config_.world, "/world", path, res))
      return true;
    if (!config_.site.empty() && ServeFile(config_.site, "", path, res)) return true;
  }
  Refuse(res, 404, "not found");
  return true;
}

void Board::Submit(const http::Request& req, http::Response& res) {
  // Taken before any check, so refused submissions use up the address's allowance too.
  if (!rate_.Take(req.client, NowMs()))
    return Refuse(res, 429, "too many runs from this address; wait a minute");
  std::string name = req.Param("name");
  if (std::string why = CheckName(name); !why.empty()) return Refuse(res, 400, why);
  int game = 0;
  if (!Parameter(req, "game", 1, 100000, 0, game))
    return Refuse(res, 400, "game is the number of a game in the recording, from 1");
  // The body as it came: checked, digested and stored without a copy.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(req.body.data()),
                                       req.body.size());
  if (bytes.size() > kMaxBody) return Refuse(res, 413, "the body is larger than 1 MiB");
  if (std::string why = CheckRecording(bytes, config_.gameVersion); !why.empty())
    return Refuse(res, 400, why);
  const std::string digest = Digest(bytes);
  // A player's mark: the run signed by the key the browser keeps.
  std::string mark;
  // Either parameter alone starts the check, so a run sent with half a signature is not quietly
  // stored as unsigned.
  if (req.Has("signature") || req.Has("key")) {
    mark = CheckSignature(req.Param("key"), req.Param("signature"),
                          SignedText(digest, req.Param("token")));
    if (mark.empty()) return Refuse(res, 400, "the signature does not verify");
  }
  const Submission sub = store_->Submit(NewId(), name, game, digest, bytes, NowMs(),
                                        config_.maxPending, req.client);
  // The mark is set only for a run just added: sending a known recording again under another key
  // leaves its mark as it was.
  if (sub.result == Submission::Result::kAdded && !mark.empty()) store_->MarkRun(sub.id, mark);
  switch (sub.result) {
    case Submission::Result::kQueueFull:
      res.Header("Retry-After", "10");
      return Refuse(res, 503, "the verification queue is full; try again soon");
    case Submission::Result::kRefusedTooMuch:
      return Refuse(res, 429, "too many refused runs from this address; try again later");
    case Submission::Result::kKnown:
      Changed(sub.id, false);
      return Reply(res, 200, {{"id", sub.id}});
    case Submission::Result::kAdded:
      metrics_.Accepted();
      Changed(sub.id, false);  // a run taken afresh had an answer already
      // Sent without the lock, so a worker about to wait may miss it; it then looks again after
      // 250 ms at the latest, unless it is backing off from failures.
      wake_.notify_one();
      return Reply(res, 202, {{"id", sub.id}});
  }
}

void Board::Session(const http::Request& req, http::Response& res) {
  if (!sessionRate_.Take(req.client, NowMs()))
    return Refuse(res, 429, "too many sessions from this address; wait a minute");
  const std::string token = NewToken();
  // Stored before it is sent: if the store fails, the client gets a 503 and no token the store
  // does not know.
  store_->IssueToken(token, NowMs());
  res.Header("Cache-Control", "no-store");
  Reply(res, 201, {{"token", token}});
}

bool Board::Table(const http::Request& req, http::Response& res, bool mayBlock) {
  int scenario = 0, limit = 0;
  if (!Parameter(req, "scenario", 1, 2, 1, scenario)) {
    Refuse(res, 400, "scenario is 1 (city) or 2 (remulac)");
    return true;
  }
  if (!Parameter(req, "limit", 1, 1000, 10, limit)) {
    Refuse(res, 400, "limit is a whole number from 1 to 1000");
    return true;
  }
  const std::string mark = req.Param("mark");
  if (req.Has("mark") &&
      (mark.size() != 16 || mark.find_first_not_of("0123456789abcdef") != std::string::npos)) {
    Refuse(res, 400, "mark is a player's mark: 16 hexadecimal digits");
    return true;
  }
  // Built from the parsed numbers, so limit=10, limit=010 and no limit at all share one entry,
  // "table 1 10 " for the first scenario without a mark.
  const std::string key =
      "table " + std::to_string(scenario) + " " + std::to_string(limit) + " " + mark;
  if (Recall(key, true, req, res)) return true;
  if (!mayBlock) return false;
  // Must be read before the listing. If a run finishes in between, Keep sees a newer generation
  // and does not store the outdated list.
  const uint64_t generation = tableGeneration_;
  json entries = json::array();
  for (const TableEntry& e : store_->Listing({scenario, limit, config_.clockedOnly, mark})) {
    entries.push_back({{"id", e.id},
                       {"game", e.game},
                       {"name", e.name},
                       {"score", e.score},
                       {"scenario", e.scenario},
                       {"speed", e.speed},
                       {"verified", IsoTime(e.verifiedMs)},
                       {"clocked", e.clocked},
                       {"mark", e.mark.empty() ? json(nullptr) : json(e.mark)}});
  }
  Keep(key, true, generation, json{{"entries", entries}}.dump(), req, res);
  return true;
}

bool Board::RunStatus(const http::Request& req, const std::string& id, http::Response& res,
                      bool mayBlock) {
  const std::string key = "run " + id;
  if (Recall(key, false, req, res)) return true;
  if (!mayBlock) return false;
  // One counter serves all runs, so a change to any run during this lookup keeps the answer from
  // being stored; the cost is one more read of the store later. An unknown id is not kept at all.
  const uint64_t generation = runGeneration_;
  const std::optional<Run> run = store_->Find(id);
  if (!run) {
    Refuse(res, 404, "no such run");
    return true;
  }
  json o = RunJson(*run);
  const std::string mark = store_->MarkOf(id);
  o["mark"] = mark.empty() ? json(nullptr) : json(mark);
  Keep(key, false, generation, o.dump(), req, res);
  return true;
}

bool Board::Recall(const std::string& key, bool table, const http::Request& req,
                   http::Response& res) {
  std::string body, etag;
  {
    std::lock_guard lock(keptMutex_);
    const auto it = kept_.find(key);
    if (it == kept_.end()) return false;
    const Kept& k = it->second;
    // Tables are outdated by generation, while a run's entry is erased by Changed. The age limit
    // bounds how long a change made by another board stays unseen; a cacheMs of 0 or less turns it
    // off.
    if ((table && k.generation != tableGeneration_) ||
        (config_.cacheMs > 0 && NowMs() - k.atMs >= config_.cacheMs))
      return false;
    body = k.body;
    etag = k.etag;
  }
  Tagged(body, etag, req, res);
  return true;
}

void Board::Keep(const std::string& key, bool table, uint64_t generation, std::string body,
                 const http::Request& req, http::Response& res) {
  std::string etag = Tag(body);
  // The client gets its answer whether or not it is then kept. This must precede the moves below,
  // which empty both strings.
  Tagged(body, etag, req, res);
  std::lock_guard lock(keptMutex_);
  // Compared under the lock that Changed also takes, so no change can slip in between this test
  // and the insert. Example: read at generation 4, a worker raises it to 5, and the answer is not
  // stored.
  if (generation != (table ? tableGeneration_ : runGeneration_)) return;
  // Bounded: the tables' answers, and the runs being looked at.
  if (kept_.size() >= 8192) kept_.clear();
  kept_[key] = Kept{std::move(body), std::move(etag), NowMs(), generation};
}

// Call it after the store has been written; called earlier, a reader could keep the old state
// under the new generation. Only a finished run outdates the tables.
void Board::Changed(const std::string& id, bool finished) {
  std::lock_guard lock(keptMutex_);
  ++runGeneration_;
  if (finished) ++tableGeneration_;
  kept_.erase("run " + id);
}

bool Board::Serve(std::string& error) {
  // Comes first so that a failure returns with no thread started. The port used below is the one
  // Listen returns.
  const int port = http_->Listen(error);
  if (port < 0) return false;
  const std::string host = http::UrlHost(config_.host);
  for (const std::string& h : {host, std::string("127.0.0.1"), std::string("localhost")})
    ownOrigins_.push_back("http://" + h + ":" + std::to_string(port));
  // The list is complete before Run starts answering, and Route reads it without a lock.
  ownOrigins_.insert(ownOrigins_.end(), config_.origins.begin(), config_.origins.end());
  for (int i = 0; i < config_.workers; ++i) workers_.emplace_back([this] { Work(); });
  prober_ = std::thread([this] { Probe(); });
  std::cout << "grimblewheel-board: http://" << host << ":" << port << "/" << std::endl;
  http_->Run();
  // Does no harm a second time, and releases the threads when Run ended for another reason than
  // Stop.
  Stop();
  // A verification under way ends before the board does.
  for (std::thread& t : workers_) t.join();
  // Emptied so that the destructor does not join the same threads again.
  workers_.clear();
  prober_.join();
  return true;
}

void Board::Stop() {
  // Set before the wake-ups, so a woken thread finds it false and leaves its loop.
  running_ = false;
  wake_.notify_all();
  {
    // With the lock held, the notice cannot fall between Probe's test of running_ and its wait,
    // which would cost up to a second.
    std::lock_guard lock(probeMutex_);
    probeWake_.notify_all();
  }
  http_->Stop();
}

void Board::Work() {
  // The workers' own view: they write, and a store may answer reads while
  // it takes no writes (a full disk).
  static StoreHealth writes;
  std::unique_ptr<Claimer> claimer;
  int failures = 0;
  while (running_) {
    try {
      // Made anew after a store failure, since the handler below drops the old one.
      if (!claimer) claimer = store_->NewClaimer();
      std::optional<Job> job = claimer->Claim();
      failures = 0;
      if (writes.Back()) std::cerr << "grimblewheel-board: the workers use the store again\n";
      if (job) {
        const auto start = std::chrono::steady_clock::now();
        Outcome outcome = Choose(Verify(config_.verifier, job->recording), job->game);
        // The games played on the board's clock, checked against it.
        if (outcome.verified) {
          const std::optional<Run> run = store_->Find(job->id);
          outcome = CheckClock(*store_, config_.clock, job->id, job->game,
                               run ? run->submittedMs : NowMs(), std::move(outcome));
          std::vector<int> clocked;
          // Games are numbered from 1, as in the game parameter: index 0 is game 1.
          for (size_t i = 0; i < outcome.games.size(); ++i)
            if (outcome.games[i].clocked) clocked.push_back(static_cast<int>(i + 1));
          if (!clocked.empty()) store_->ClockGames(job->id, clocked);
        }
        // The time covers the clock check as well as the replay.
        metrics_.Replayed(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // A lease that ran out left the run to another board, which counts it.
        if (!claimer->Finish(*job, outcome, NowMs())) continue;
        Changed(job->id, true);
        // The store has the last word (a game listed already refuses a run).
        if (const std::optional<Run> run = store_->Find(job->id); run && run->status == "verified")
          metrics_.Verified();
        else if (run)
          metrics_.Refused("verification", run->reason);
        // Looks for the next job at once; the wait below is for an empty queue or a failure.
        continue;
      }
    } catch (const StoreError& error) {
      if (writes.Lost())
        std::cerr << "grimblewheel-board: the workers cannot use the store: " << error.what()
                  << "\n";
      metrics_.StoreError();
      claimer.reset();
      ++failures;
    }
    // Woken by a submission here; runs stored by other boards are found
    // at the next look. After failures, longer each time.
    std::unique_lock lock(wakeMutex_);
    // Needs no predicate: a wake without cause only means one more look at the queue.
    wake_.wait_for(lock, std::chrono::milliseconds(failures ? BackoffMs(failures) : 250));
  }
}

void Board::Probe() {
  while (running_) {
    // Non-zero while the store is being asked, which lets Ready notice a call that hangs and so
    // never reaches the catch.
    probeStartedMs_ = NowMs();
    try {
      const QueueState q = store_->Queue();
      {
        // Held for the copy alone, not for the store call, so /metrics does not wait on a slow
        // store.
        std::lock_guard lock(probeMutex_);
        queue_ = q;
      }
      probeOkMs_ = NowMs();
      probeFailed_ = false;
      if (health_.Back()) std::cerr << "grimblewheel-board: the store answers again\n";
    } catch (const StoreError& error) {
      metrics_.StoreError();
      probeFailed_ = true;
      if (health_.Lost())
        std::cerr << "grimblewheel-board: the store is lost: " << error.what() << "\n";
    }
    probeStartedMs_ = 0;
    std::unique_lock lock(probeMutex_);
    probeWake_.wait_for(lock, std::chrono::seconds(1), [this] { return !running_; });
  }
}

bool Board::Ready() const {
  // The store answered its last look, lately, and is not keeping one waiting.
  constexpr int64_t kDeadlineMs = 1000;
  const int64_t now = NowMs(), started = probeStartedMs_, ok = probeOkMs_;
  // Not ready until the first answer has come. Example: at 10000, with the last answer at 7500 and
  // a look begun at 8800, the answer is recent enough (2500 < 3000), but the look has taken 1200
  // ms, so the board is not ready.
  return !probeFailed_ && ok > 0 && now - ok < 2000 + kDeadlineMs &&
         (started == 0 || now - started < kDeadlineMs);
}

bool Board::Operations(const http::Request& req, http::Response& res) {
  if (req.path == "/healthz") {
    Reply(res, 200, {{"alive", true}});
  } else if (req.path == "/readyz") {
    if (Ready()) {
      Reply(res, 200, {{"ready", true}});
    } else {
      res.Header("Retry-After", "5");
      Refuse(res, 503, "the store does not answer in time");
    }
  } else if (req.path == "/metrics") {
    Metrics::Gauges g;
    {
      std::lock_guard lock(probeMutex_);
      g.pending = queue_.pending;
      // The age is taken from the current time, so it goes on growing between looks at the store.
      // It is held at 0 if the clock was set back; 1500 ms gives 1.5.
      if (queue_.oldestPendingMs > 0)
        g.oldestPendingSeconds = std::max<int64_t>(0, NowMs() - queue_.oldestPendingMs) / 1000.0;
    }
    g.openConnections = http_->OpenConnections();
    g.ready = Ready();
    res.status = 200;
    res.type = "text/plain; version=0.0.4";
    res.body = metrics_.Text(g);
  } else {
    return false;
  }
  return true;
}

}  // namespace board
