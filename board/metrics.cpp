/*
 * Counts what happens to runs and renders the totals, with gauges supplied by the caller, as
 * Prometheus text. Each event method updates its counters under one mutex, and Text reads them
 * under the same mutex, so calls may come from several threads in any order. Refusal reasons are
 * free text, so they are cut down to a short kind before they become a label.
 */
#include "board/metrics.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace board {

namespace {

// Bounds the pairs of stage and kind together, not the kinds of each stage.
constexpr size_t kMaxReasons = 64;

std::string Escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

void Header(std::ostringstream& out, const char* name, const char* type, const char* help) {
  out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

}  // namespace

std::string Metrics::Kind(const std::string& reason) {
  std::string kind;
  std::istringstream words(reason);
  for (std::string word; words >> word;) {
    // A digit anywhere drops the whole word: "size:12" adds nothing, while "score differs: 120"
    // gives "score differs".
    if (std::any_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); }))
      break;
    const size_t stop = word.find_first_of(":(");
    const std::string part = word.substr(0, stop);
    if (!part.empty()) kind += (kind.empty() ? "" : " ") + part;
    if (stop != std::string::npos) break;
  }
  // Only printable ASCII is left, so the cut to 80 bytes below cannot split a multibyte character.
  std::erase_if(kind, [](char c) { return c < ' ' || c > '~'; });
  while (!kind.empty() && kind.back() == ',') kind.pop_back();
  if (kind.size() > 80) kind.resize(80);
  return kind.empty() ? "other" : kind;
}

void Metrics::Accepted() {
  std::lock_guard lock(mutex_);
  ++accepted_;
}

void Metrics::Verified() {
  std::lock_guard lock(mutex_);
  ++verified_;
}

void Metrics::Refused(const std::string& stage, const std::string& reason) {
  std::lock_guard lock(mutex_);
  auto key = std::make_pair(stage, Kind(reason));
  // Once the map is full, known pairs go on counting and new ones fall under their stage's
  // "other". That entry may itself be new, so the map can pass the limit by one per stage.
  if (refused_.size() >= kMaxReasons && !refused_.count(key)) key.second = "other";
  ++refused_[key];
}

void Metrics::Replayed(double seconds) {
  std::lock_guard lock(mutex_);
  // Buckets are cumulative, as the format wants: 0.03 s counts in 0.05 and every larger one, 40 s
  // in none, only in replays_, which Text prints as +Inf.
  for (size_t i = 0; i < kBuckets.size(); ++i)
    if (seconds <= kBuckets[i]) ++replayBuckets_[i];
  ++replays_;
  replaySeconds_ += seconds;
}

void Metrics::StoreError() {
  std::lock_guard lock(mutex_);
  ++storeErrors_;
}

std::string Metrics::Text(const Gauges& g) {
  std::ostringstream out;
  Header(out, "grimble_board_queue_depth", "gauge", "Runs waiting for verification.");
  out << "grimble_board_queue_depth " << g.pending << '\n';
  Header(out, "grimble_board_oldest_pending_seconds", "gauge",
         "Age of the oldest run waiting for verification.");
  out << "grimble_board_oldest_pending_seconds " << g.oldestPendingSeconds << '\n';
  Header(out, "grimble_board_open_connections", "gauge", "HTTP connections open.");
  out << "grimble_board_open_connections " << g.openConnections << '\n';
  Header(out, "grimble_board_ready", "gauge", "1 while the store answers in time.");
  out << "grimble_board_ready " << (g.ready ? 1 : 0) << '\n';
  // Held to the end, so the counters printed belong to one moment; the gauges above come from the
  // argument and need no lock.
  std::lock_guard lock(mutex_);
  Header(out, "grimble_board_runs_accepted_total", "counter", "Runs taken in for verification.");
  out << "grimble_board_runs_accepted_total " << accepted_ << '\n';
  Header(out, "grimble_board_runs_verified_total", "counter", "Runs verified by their replay.");
  out << "grimble_board_runs_verified_total " << verified_ << '\n';
  Header(out, "grimble_board_runs_refused_total", "counter",
         "Runs refused, at intake or by verification, by the kind of reason.");
  // Before the first refusal, only the header is printed.
  for (const auto& [key, n] : refused_)
    out << "grimble_board_runs_refused_total{stage=\"" << key.first << "\",reason=\""
        << Escape(key.second) << "\"} " << n << '\n';
  Header(out, "grimble_board_replay_seconds", "histogram", "Time of one verification's replay.");
  for (size_t i = 0; i < kBuckets.size(); ++i)
    out << "grimble_board_replay_seconds_bucket{le=\"" << kBuckets[i] << "\"} " << replayBuckets_[i]
        << '\n';
  out << "grimble_board_replay_seconds_bucket{le=\"+Inf\"} " << replays_ << '\n';
  out << "grimble_board_replay_seconds_sum " << replaySeconds_ << '\n';
  out << "grimble_board_replay_seconds_count " << replays_ << '\n';
  Header(out, "grimble_board_store_errors_total", "counter", "Failed calls to the store.");
  out << "grimble_board_store_errors_total " << storeErrors_ << '\n';
  return out.str();
}

}  // namespace board
