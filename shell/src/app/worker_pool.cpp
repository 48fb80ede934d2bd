/*
 * Runs tasks on fixed threads fed by one mutex-guarded bounded queue: submit enqueues and wakes
 * one worker, workers take tasks in order, and shutdown raises stopping, drops what is queued and
 * joins.
 */
#include "app/worker_pool.h"

#include "app/boundary.h"

namespace ruvedoro {

WorkerPool::WorkerPool(std::size_t threads, std::size_t max_queued) : maxQueued_(max_queued) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= maxQueued_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  // The joinable check lets the destructor run shutdown again after an explicit call.
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // A stopping worker returns at once; the queue was already cleared.
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    guarded("native work", task);
  }
}

WorkerPool& worker_pool() {
  static WorkerPool pool(4, 64);
  return pool;
}

}  // namespace ruvedoro
