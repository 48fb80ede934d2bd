#pragma once
// Threads that run long, CPU-heavy work at the lowest priority the system has, so that a core
// goes to them only when nothing else wants it: a request's cheap work is never queued behind
// them in the scheduler. Tasks run in the order given; the pool runs what is still queued
// before it stops.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace pelor {

class IdlePool {
 public:
  explicit IdlePool(std::size_t threads);
  ~IdlePool();
  IdlePool(const IdlePool&) = delete;
  IdlePool& operator=(const IdlePool&) = delete;

  // The task's result, or its exception, arrives through the future.
  template <typename Task>
  auto submit(Task&& task) -> std::future<std::invoke_result_t<Task&>> {
    auto packaged = std::make_shared<std::packaged_task<std::invoke_result_t<Task&>()>>(
        std::forward<Task>(task));
    auto result = packaged->get_future();
    enqueue([packaged] { (*packaged)(); });
    return result;
  }

 private:
  void enqueue(std::function<void()> task);
  void run();
  void stop();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pelor
