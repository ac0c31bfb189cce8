// Submissions per address: a bucket of `perMinute` tokens for each address,
// refilled evenly over a minute.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

class RateLimit {
 public:
  explicit RateLimit(int perMinute) : perMinute_(perMinute) {}
  // True, taking a token, if `address` may submit at `nowMs`.
  bool Take(const std::string& address, int64_t nowMs);

 private:
  struct Bucket {
    double tokens;
    int64_t atMs;
  };
  int perMinute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  int64_t lastSweepMs_ = 0;
};

}  // namespace board
