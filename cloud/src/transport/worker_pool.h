#pragma once
// The threads that answer calls. Handlers block on the database and on hashing, so there are
// many of them; but a call handed to a thread that has slept a while runs on cold caches and
// another malloc arena. So a new task goes to the worker that became idle most recently, and a
// worker that finishes takes the next queued task itself: under light load a few hot threads
// serve every call and the rest stay asleep. Tasks start in the order they were posted.
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace pelor::transport {

// A callable run once, which may own what cannot be copied (a request, a body lease).
class Task {
 public:
  template <typename F>
  requires std::invocable<F&> &&(!std::same_as<std::remove_cvref_t<F>, Task>)
      Task(F&& callable)  // NOLINT(google-explicit-constructor): posted lambdas convert implicitly
      : callable_(std::make_unique<Holder<std::remove_cvref_t<F>>>(std::forward<F>(callable))) {}

  void operator()() { callable_->run(); }

 private:
  struct Callable {
    virtual ~Callable() = default;
    virtual void run() = 0;
  };
  template <typename F>
  struct Holder final : Callable {
    template <typename G>
    explicit Holder(G&& g) : f(std::forward<G>(g)) {}
    void run() override { f(); }
    F f;
  };
  std::unique_ptr<Callable> callable_;
};

class WorkerPool {
 public:
  // Starts all the threads at once, with process signals blocked in them. A worker that finds
  // nothing queued counts itself idle, then calls `beforeIdle` (when given) once before it
  // sleeps: work kept elsewhere until a worker is free may be posted from there.
  explicit WorkerPool(std::size_t threads, std::function<void()> beforeIdle = {});
  // Lets running tasks finish and drops the queued ones, as when the server is torn down.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // What a task throws is logged and forgotten: the worker goes on.
  void post(Task task);
  // Runs every queued task, and those the tasks post here meanwhile, then ends the threads.
  void join();
  std::size_t idleWorkers() const;
  // Tasks posted that no worker has taken yet.
  std::size_t queued() const;

 private:
  struct Worker;
  enum class State { Serving, Joining, Stopping };

  void serve(Worker& self);
  std::optional<Task> next(Worker& self);
  void end(State how);

  const std::function<void()> beforeIdle_;
  mutable std::mutex mutex_;
  std::deque<Task> queue_;     // only while no worker is idle
  std::vector<Worker*> idle_;  // the most recently idle last
  State state_ = State::Serving;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace pelor::transport
