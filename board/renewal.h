// The leases of a live board kept alive: while a worker replays, a thread
// of the store extends the leases its claimers hold, so a lease can be
// short and a board that dies or is cut off from the store holds its runs
// no longer than one lease.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/store.h"

namespace board {

class Renewal {
 public:
  // `renew(owners, nowMs)` runs every `everyMs` while owners hold leases;
  // it extends those still running at nowMs (an error is left for the
  // lease to run out).
  using Renew = std::function<void(const std::vector<std::string>& owners, int64_t nowMs)>;
  Renewal(int64_t everyMs, Renew renew)
      : everyMs_(everyMs), renew_(std::move(renew)), thread_([this] { Loop(); }) {}
  ~Renewal() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Renewal(const Renewal&) = delete;
  Renewal& operator=(const Renewal&) = delete;

  void Hold(const std::string& owner) {
    std::lock_guard lock(mutex_);
    held_.insert(owner);
  }
  void Release(const std::string& owner) {
    std::lock_guard lock(mutex_);
    held_.erase(owner);
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, std::chrono::milliseconds(everyMs_));
      if (stop_ || held_.empty()) continue;
      const std::vector<std::string> owners(held_.begin(), held_.end());
      lock.unlock();
      try {
        renew_(owners, Claimer::WallMs());
      } catch (const std::exception&) {
        // The store is away: the leases run out, and other boards take over.
      }
      lock.lock();
    }
  }

  const int64_t everyMs_;  // declared before thread_, which uses them
  const Renew renew_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::set<std::string> held_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace board
