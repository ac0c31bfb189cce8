// The leases of a live board kept alive: while a worker replays, a thread
// of the store extends the leases its claimers hold, so a lease can be
// short and a board that dies or is cut off from the store holds its runs
// no longer than one lease. A claim is renewed only for as long as its
// verification may take (`holdMs`): a worker that never comes back does
// not keep its run from the others for ever.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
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
  Renewal(int64_t everyMs, int64_t holdMs, Renew renew)
      : everyMs_(everyMs), holdMs_(holdMs), renew_(std::move(renew)), thread_([this] { Loop(); }) {}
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
    held_[owner] = Claimer::WallMs();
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
      const int64_t now = Claimer::WallMs();
      std::vector<std::string> owners;
      for (auto& [owner, since] : held_) {
        if (now - since <= holdMs_) {
          owners.push_back(owner);
        } else if (since != kGivenUp) {
          since = kGivenUp;
          std::cerr << "grimblewheel-board: a worker has held its run past " << holdMs_ / 1000
                    << " s; its lease is left to run out\n";
        }
      }
      if (owners.empty()) continue;
      lock.unlock();
      try {
        renew_(owners, now);
      } catch (const std::exception&) {
        // The store is away: the leases run out, and other boards take over.
      }
      lock.lock();
    }
  }

  static constexpr int64_t kGivenUp = INT64_MIN / 2;
  const int64_t everyMs_;  // declared before thread_, which uses them
  const int64_t holdMs_;
  const Renew renew_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, int64_t> held_;  // owner: when it claimed
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace board
