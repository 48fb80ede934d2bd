// The shell's native work (HTTP transfers, update downloads, file writes) runs on a small fixed
// set of threads, never on the main thread and never on threads of its own. The queue is
// bounded, so no page can pile up work; at exit the pool asks running work to stop and joins.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ruvedoro {

class WorkerPool {
 public:
  WorkerPool(std::size_t threads, std::size_t max_queued);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False when the queue is full or the pool is stopping; the task is then not run.
  bool submit(std::function<void()> task);
  // Tells running work to stop (see stopping()), drops queued work and joins the threads.
  void shutdown();
  // Long work polls this and ends early once the process is exiting.
  bool stopping() const { return stopping_.load(); }

 private:
  void run();

  std::size_t maxQueued_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

// The process's pool: four threads, at most 64 waiting tasks.
WorkerPool& worker_pool();

}  // namespace ruvedoro
