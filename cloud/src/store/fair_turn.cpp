#include "store/fair_turn.h"

#include <algorithm>

namespace pelor::store {

void FairTurn::lock() {
  std::unique_lock lock(mutex_);
  take(lock, std::chrono::steady_clock::time_point::max());
}

bool FairTurn::try_lock() {
  std::lock_guard lock(mutex_);
  if (held_) return false;
  held_ = true;
  return true;
}

bool FairTurn::try_lock_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return take(lock, deadline);
}

bool FairTurn::take(std::unique_lock<std::mutex>& lock,
                    std::chrono::steady_clock::time_point deadline) {
  // Free means nobody queues: a release hands the turn straight to the first waiter.
  if (!held_) {
    held_ = true;
    return true;
  }
  Waiter me;
  queue_.push_back(&me);
  if (me.woken.wait_until(lock, deadline, [&] { return me.granted; })) return true;
  std::erase(queue_, &me);
  return false;
}

void FairTurn::unlock() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) {
    held_ = false;
    return;
  }
  // Told while the mutex is held: once it sees `granted` the waiter may return, and its
  // `Waiter` is gone.
  auto* next = queue_.front();
  queue_.pop_front();
  next->granted = true;
  next->woken.notify_one();
}

std::size_t FairTurn::waiting() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace pelor::store
