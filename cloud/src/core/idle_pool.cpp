#include "core/idle_pool.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/signals_blocked.h"

namespace pelor {
namespace {

// Lowering needs no privilege, and nothing here raises it again. Should the system refuse the
// idle class, the weakest nice value is the nearest thing.
void takeLowestPriority() {
  sched_param none{};
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) != 0)
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

}  // namespace

IdlePool::IdlePool(std::size_t threads) {
  SignalsBlocked blocked;
  try {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
  } catch (...) {
    stop();  // the threads that did start
    throw;
  }
}

IdlePool::~IdlePool() { stop(); }

void IdlePool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void IdlePool::enqueue(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  queued_.notify_one();
}

void IdlePool::run() {
  takeLowestPriority();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();  // a packaged task: what it throws goes to its future
  }
}

}  // namespace pelor
