#include "transport/worker_pool.h"

#include <exception>
#include <iostream>
#include <thread>
#include <utility>

#include "core/signals_blocked.h"

namespace pelor::transport {
namespace {

// What a task or the idle hook throws is logged, and the worker goes on.
template <typename F>
void runGuarded(F& work) noexcept {
  try {
    work();
  } catch (const std::exception& e) {
    std::cerr << "[error] a worker's task failed: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "[error] a worker's task failed" << std::endl;
  }
}

}  // namespace

// Each idle worker sleeps on its own condition, so that a post wakes exactly the one chosen.
struct WorkerPool::Worker {
  std::condition_variable wake;
  std::optional<Task> handed;
  std::thread thread;
};

WorkerPool::WorkerPool(std::size_t threads, std::function<void()> beforeIdle)
    : beforeIdle_(std::move(beforeIdle)) {
  SignalsBlocked blocked;
  try {
    for (std::size_t i = 0; i < threads; ++i) {
      auto& worker = *workers_.emplace_back(std::make_unique<Worker>());
      worker.thread = std::thread([this, &worker] { serve(worker); });
    }
  } catch (...) {
    end(State::Stopping);  // the threads that did start
    throw;
  }
}

WorkerPool::~WorkerPool() { end(State::Stopping); }

void WorkerPool::join() { end(State::Joining); }

// A task posted once the pool stops is dropped, after the lock: what it owns may post again.
void WorkerPool::post(Task task) {
  std::unique_lock lock(mutex_);
  if (state_ == State::Stopping) return;
  if (idle_.empty()) return queue_.push_back(std::move(task));
  auto& worker = *idle_.back();
  idle_.pop_back();
  worker.handed.emplace(std::move(task));
  lock.unlock();
  worker.wake.notify_one();
}

std::size_t WorkerPool::idleWorkers() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

std::size_t WorkerPool::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void WorkerPool::serve(Worker& self) {
  // The task is destroyed outside the lock: what it owns may post again as it goes.
  while (auto task = next(self)) runGuarded(*task);
}

std::optional<Task> WorkerPool::next(Worker& self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (self.handed) return std::exchange(self.handed, std::nullopt);
    if (state_ == State::Stopping) return std::nullopt;
    if (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      return task;
    }
    if (state_ == State::Joining) return std::nullopt;
    idle_.push_back(&self);
    // Asked once we count as idle, so that of workers going idle together the last one asked
    // sees them all; what it posts may come back to this very worker.
    if (beforeIdle_) {
      lock.unlock();
      runGuarded(beforeIdle_);
      lock.lock();
    }
    // Whoever wakes us has taken us off the idle stack.
    self.wake.wait(lock, [&] { return self.handed || state_ != State::Serving; });
  }
}

// The queued tasks a stop drops go outside the lock, since what they own may post as it goes.
void WorkerPool::end(State how) {
  std::vector<Worker*> sleeping;
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Stopping) state_ = how;
    sleeping.swap(idle_);
  }
  for (auto* worker : sleeping) worker->wake.notify_one();
  for (auto& worker : workers_)
    if (worker->thread.joinable()) worker->thread.join();
  std::lock_guard lock(mutex_);
  if (state_ == State::Stopping) dropped.swap(queue_);
}

}  // namespace pelor::transport
