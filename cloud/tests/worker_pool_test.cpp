// The workers' pool on its own: every task once, hot workers first, failures contained.
#include "transport/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using pelor::transport::WorkerPool;

void awaitIdle(const WorkerPool& pool, std::size_t count) {
  while (pool.idleWorkers() != count) std::this_thread::yield();
}

TEST(WorkerPool, RunsEveryTaskOnceUnderConcurrentPostingAndJoinRunsWhatIsQueued) {
  constexpr int kPosters = 4, kPerPoster = 5000;
  std::vector<std::atomic<int>> runs(kPosters * kPerPoster * 2);
  WorkerPool pool(3);
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p)
    posters.emplace_back([&, p] {
      for (int i = 0; i < kPerPoster; ++i) {
        auto slot = static_cast<std::size_t>(2 * (p * kPerPoster + i));
        // Tasks that post again, as a call does when it moves to the hashing lane; the
        // move-only capture is what those tasks carry.
        pool.post([&, slot, owned = std::make_unique<int>(1)] {
          runs[slot] += *owned;
          pool.post([&runs, slot] { ++runs[slot + 1]; });
        });
      }
    });
  for (auto& poster : posters) poster.join();
  pool.join();
  for (std::size_t slot = 0; slot < runs.size(); ++slot) ASSERT_EQ(runs[slot], 1) << slot;
  EXPECT_EQ(pool.idleWorkers(), 0u);  // the threads have ended
}

// Workers are made busy, then let go one by one in the given order: the next task must go to
// the last one let go, whatever the order.
TEST(WorkerPool, HandsANewTaskToTheMostRecentlyIdleWorker) {
  constexpr std::size_t kWorkers = 3;
  const std::vector<std::vector<std::size_t>> orders = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
  WorkerPool pool(kWorkers);
  for (const auto& order : orders) {
    awaitIdle(pool, kWorkers);
    std::vector<std::promise<void>> release(kWorkers);
    std::vector<std::promise<std::thread::id>> started(kWorkers);
    for (std::size_t i = 0; i < kWorkers; ++i)
      pool.post([&, i, go = release[i].get_future().share()] {
        started[i].set_value(std::this_thread::get_id());
        go.wait();
      });
    std::vector<std::thread::id> threads;
    for (auto& s : started) threads.push_back(s.get_future().get());
    for (std::size_t n = 0; n < kWorkers; ++n) {
      release[order[n]].set_value();
      awaitIdle(pool, n + 1);
    }
    std::promise<std::thread::id> probe;
    pool.post([&] { probe.set_value(std::this_thread::get_id()); });
    EXPECT_EQ(probe.get_future().get(), threads[order.back()]);
  }
}

TEST(WorkerPool, AWorkerThatFinishesTakesTheNextQueuedTaskItself) {
  WorkerPool pool(2);
  std::promise<void> releaseFirst, releaseSecond;
  std::promise<std::thread::id> first, second, queued;
  pool.post([&, go = releaseFirst.get_future()] {
    first.set_value(std::this_thread::get_id());
    go.wait();
  });
  pool.post([&, go = releaseSecond.get_future()] {
    second.set_value(std::this_thread::get_id());
    go.wait();
  });
  auto firstThread = first.get_future().get();
  second.get_future().wait();
  pool.post([&] { queued.set_value(std::this_thread::get_id()); });
  releaseFirst.set_value();
  EXPECT_EQ(queued.get_future().get(), firstThread);
  releaseSecond.set_value();
}

TEST(WorkerPool, AThrowingTaskLeavesEveryWorkerServing) {
  constexpr std::size_t kWorkers = 2;
  WorkerPool pool(kWorkers);
  pool.post([] { throw std::runtime_error("broken handler"); });
  pool.post([] { throw 7; });
  awaitIdle(pool, kWorkers);
  std::atomic<int> ran{0};
  for (int i = 0; i < 100; ++i) pool.post([&] { ++ran; });
  pool.join();
  EXPECT_EQ(ran, 100);
}

}  // namespace
