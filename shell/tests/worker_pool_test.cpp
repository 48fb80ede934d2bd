// The worker pool's bounds and its exit, and the callback-boundary helpers.
#include "app/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>

#include "app/boundary.h"
#include "app/json_text.h"

namespace ruvedoro {
namespace {

TEST(WorkerPool, RefusesWorkBeyondItsQueueAndStopsRunningWorkAtShutdown) {
  // Two threads and three queue places, so the sixth submission is the first one refused.
  WorkerPool pool(2, 3);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> running{0}, finished{0}, stopped{0};
  // Polls every 5 ms so it can return once pool.stopping() turns true, since the release comes
  // only after shutdown.
  auto blocker = [&] {
    ++running;
    while (released.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      if (pool.stopping()) {
        ++stopped;
        return;
      }
    ++finished;
  };
  EXPECT_TRUE(pool.submit(blocker));
  EXPECT_TRUE(pool.submit(blocker));
  while (running < 2) std::this_thread::yield();  // both threads busy, the queue empty
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pool.submit(blocker));
  EXPECT_FALSE(pool.submit(blocker));  // the queue holds three
  // Must return only after the running tasks see stopping(); the queued tasks are dropped without
  // running.
  pool.shutdown();                     // the queued three never run; the two running stop
  EXPECT_EQ(running, 2);
  EXPECT_EQ(stopped, 2);
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(pool.submit([] {}));
  release.set_value();
}

TEST(WorkerPool, AThrowingTaskDoesNotEndItsThread) {
  WorkerPool pool(1, 4);
  std::promise<void> ran;
  // The single thread must survive the throw to run the second task.
  EXPECT_TRUE(pool.submit([] { throw std::runtime_error("task failed"); }));
  EXPECT_TRUE(pool.submit([&] { ran.set_value(); }));
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(Boundary, CatchesEverythingAndReportsTheFailure) {
  int reported = 0;
  // guarded returns false and reports once for any thrown value, even an int, and swallows a throw
  // from the report itself.
  EXPECT_TRUE(guarded(
      "ok", [] {}, [&] { ++reported; }));
  EXPECT_FALSE(guarded(
      "throws", [] { throw std::logic_error("x"); }, [&] { ++reported; }));
  EXPECT_FALSE(guarded(
      "throws anything", [] { throw 42; }, [&] { ++reported; }));
  EXPECT_FALSE(guarded(
      "report throws too", [] { throw 1; }, [] { throw 2; }));
  EXPECT_EQ(reported, 2);
}

TEST(JsonText, ReplacesInvalidUtf8AndEscapesTheRest) {
  const nlohmann::json value = {{"name", "\xb1\xa8\xb1\xed.xlsx"}, {"ok", "报表"}};
  EXPECT_EQ(json_text(value), R"({"name":"\ufffd\ufffd\ufffd\ufffd.xlsx","ok":"\u62a5\u8868"})");
}

}  // namespace
}  // namespace ruvedoro
