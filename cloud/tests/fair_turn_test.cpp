// The write turn's lock: waiters are served in the order they came, a waiter that gives up
// leaves no claim behind, and the lock excludes under contention.
#include "store/fair_turn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using pelor::store::FairTurn;
using namespace std::chrono_literals;

void awaitWaiting(FairTurn& turn, std::size_t count) {
  while (turn.waiting() != count) std::this_thread::yield();
}

TEST(FairTurn, WaitersTakeTheTurnInTheOrderTheyCameAndTheLeaverCannotCutIn) {
  FairTurn turn;
  turn.lock();
  std::mutex orderMutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, i] {
      std::lock_guard held(turn);
      std::lock_guard recording(orderMutex);
      order.push_back(i);
    });
    awaitWaiting(turn, static_cast<std::size_t>(i + 1));
  }
  turn.unlock();
  // The thread that just left asks again at once: it queues behind all four.
  turn.lock();
  {
    std::lock_guard recording(orderMutex);
    order.push_back(-1);
  }
  turn.unlock();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, -1}));
}

TEST(FairTurn, AWaiterThatGivesUpLeavesTheQueueAndNeverHoldsTheTurnLater) {
  FairTurn turn;
  ASSERT_TRUE(turn.try_lock());
  EXPECT_FALSE(turn.try_lock());
  bool tookIt = true;
  std::thread impatient([&] { tookIt = turn.try_lock_for(20ms); });
  impatient.join();
  EXPECT_FALSE(tookIt);
  EXPECT_EQ(turn.waiting(), 0u);
  // Released with nobody left in the queue, so the turn is free rather than handed to the
  // waiter that left.
  turn.unlock();
  EXPECT_TRUE(turn.try_lock());
  turn.unlock();
  EXPECT_TRUE(turn.try_lock_for(0ms));
  turn.unlock();
}

TEST(FairTurn, ExcludesUnderContention) {
  FairTurn turn;
  constexpr int kThreads = 8, kRounds = 2000;
  long counter = 0;  // unguarded but for the turn: a lapse shows as a lost increment
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if (t % 2 == 0) {
          std::lock_guard held(turn);
          ++counter;
        } else {
          while (!turn.try_lock_for(1ms)) {
          }
          ++counter;
          turn.unlock();
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  EXPECT_EQ(turn.waiting(), 0u);
}

}  // namespace
