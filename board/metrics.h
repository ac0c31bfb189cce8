// What operators watch on /metrics, in the Prometheus text format: the
// board's counters, kept here, and the gauges it is handed when asked.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace board {

class Metrics {
 public:
  void Accepted();
  void Verified();
  // `stage`: "intake" or "verification"; the reason is shortened to its
  // kind (no numbers, ids or file names), and a bounded number are kept.
  void Refused(const std::string& stage, const std::string& reason);
  void Replayed(double seconds);
  void StoreError();

  struct Gauges {
    int64_t pending = 0;
    double oldestPendingSeconds = 0;
    int openConnections = 0;
    bool ready = false;
  };
  std::string Text(const Gauges& gauges);

  // A refusal's reason as a label: the words before the first number,
  // colon or run id.
  static std::string Kind(const std::string& reason);

 private:
  static constexpr std::array<double, 10> kBuckets = {0.005, 0.01, 0.025, 0.05, 0.1,
                                                      0.25,  0.5,  1,     5,    30};
  std::mutex mutex_;
  int64_t accepted_ = 0, verified_ = 0, storeErrors_ = 0;
  std::map<std::pair<std::string, std::string>, int64_t> refused_;
  std::array<int64_t, kBuckets.size()> replayBuckets_{};
  int64_t replays_ = 0;
  double replaySeconds_ = 0;
};

}  // namespace board
