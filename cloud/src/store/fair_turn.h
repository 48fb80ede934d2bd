#pragma once
// A lock that passes to its waiters in the order they came. This process's writers queue on
// it for SQLite's single write turn. With a plain mutex the thread that has just left often
// takes the turn again before a waiter it woke is running, so an unlucky save could wait out
// many others' turns instead of those ahead of it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace pelor::store {

class FairTurn {
 public:
  FairTurn() = default;
  FairTurn(const FairTurn&) = delete;
  FairTurn& operator=(const FairTurn&) = delete;

  // The Lockable and TimedLockable operations, so std::unique_lock takes it.
  void lock();
  bool try_lock();
  bool try_lock_until(std::chrono::steady_clock::time_point deadline);
  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
    return try_lock_until(std::chrono::steady_clock::now() + wait);
  }
  void unlock();

  // How many wait for the turn now.
  std::size_t waiting();

 private:
  struct Waiter {
    std::condition_variable woken;
    bool granted = false;
  };
  bool take(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline);

  std::mutex mutex_;
  bool held_ = false;          // guarded by mutex_
  std::deque<Waiter*> queue_;  // guarded by mutex_; the next owner first
};

}  // namespace pelor::store
