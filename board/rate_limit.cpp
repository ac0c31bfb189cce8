#include "board/rate_limit.h"

#include <algorithm>

namespace board {

bool RateLimit::Take(const std::string& address, int64_t nowMs) {
  const double perMs = perMinute_ / 60000.0;
  std::lock_guard lock(mutex_);
  // Full buckets say nothing: drop them now and then, so that the map
  // holds only the addresses of the last minute.
  if (nowMs - lastSweepMs_ > 60000) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      if (it->second.tokens + (nowMs - it->second.atMs) * perMs >= perMinute_)
        it = buckets_.erase(it);
      else
        ++it;
    }
    lastSweepMs_ = nowMs;
  }
  auto [it, added] = buckets_.try_emplace(address, Bucket{double(perMinute_), nowMs});
  Bucket& b = it->second;
  b.tokens = std::min<double>(perMinute_, b.tokens + std::max<int64_t>(0, nowMs - b.atMs) * perMs);
  b.atMs = nowMs;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

}  // namespace board
