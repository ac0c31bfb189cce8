// The writes of concurrent callers committed together, as databases group
// their commits: one full sync for many answers instead of one each. A
// caller queues its item; whoever finds no commit under way leads, takes
// the items waiting (its own among them, up to a bound) and commits them in
// one transaction while the next callers queue behind. Every caller returns
// only once the transaction that holds its item has committed, and throws
// what failed it when it did not: a group fails or commits as one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include "board/store.h"

namespace board {

struct GroupLimits {
  size_t items = 64;         // in one transaction, at most
  size_t bytes = 16u << 20;  // and their bytes (a group always takes one)
  // How long an item may queue before a group takes it; past it its caller
  // gets a passing StoreError. Once taken it waits for its commit, which
  // the store's own deadlines bound.
  int64_t waitMs = 1500;
};

template <typename Item>
class GroupCommit {
 public:
  explicit GroupCommit(GroupLimits limits = {}) : limits_(limits) {}

  // Returns once `item` is committed. `commit(const std::vector<Item*>&)`
  // writes the items of one group in one transaction and commits it; what it
  // throws reaches every caller of that group.
  template <typename Commit>
  void Add(Item& item, size_t bytes, Commit&& commit) {
    Entry mine{&item, bytes};
    std::unique_lock lock(mutex_);
    queue_.push_back(&mine);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.waitMs);
    while (!mine.done) {
      if (!leading_ && !mine.taken) {
        Lead(lock, commit);
      } else if (mine.taken) {
        mine.wake.wait(lock);
      } else if (std::chrono::steady_clock::now() >= deadline) {
        std::erase(queue_, &mine);
        throw StoreError("the store is busy: no commit took the run in time", true);
      } else {
        mine.wake.wait_until(lock, deadline);
      }
    }
    if (mine.error) std::rethrow_exception(mine.error);
  }

  // Items queued and not yet taken by a group.
  size_t Queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  struct Entry {
    Item* item;
    size_t bytes;
    bool taken = false, done = false;
    std::exception_ptr error;
    // Woken when its group has committed, or to lead the next one: each
    // caller alone, not every waiting one at every commit.
    std::condition_variable wake;
  };

  // Takes the oldest items, commits them outside the lock, answers them
  // and wakes the oldest item left to lead the next group. Woken under the
  // lock: a caller answered returns, and its entry goes, only after.
  template <typename Commit>
  void Lead(std::unique_lock<std::mutex>& lock, Commit& commit) {
    leading_ = true;
    std::vector<Entry*> group;
    std::vector<Item*> items;
    size_t bytes = 0;
    while (!queue_.empty() && group.size() < limits_.items &&
           (group.empty() || bytes + queue_.front()->bytes <= limits_.bytes)) {
      Entry* e = queue_.front();
      queue_.pop_front();
      e->taken = true;
      bytes += e->bytes;
      group.push_back(e);
      items.push_back(e->item);
    }
    lock.unlock();
    std::exception_ptr error;
    try {
      commit(static_cast<const std::vector<Item*>&>(items));
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    for (Entry* e : group) {
      e->error = error;
      e->done = true;
      e->wake.notify_one();
    }
    leading_ = false;
    if (!queue_.empty()) queue_.front()->wake.notify_one();
  }

  const GroupLimits limits_;
  mutable std::mutex mutex_;
  std::deque<Entry*> queue_;
  bool leading_ = false;
};

}  // namespace board
