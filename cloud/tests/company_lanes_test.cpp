// The common workers shared between companies, as the server makes its calls: a company alone
// uses every worker but the idle few, two companies whose calls wait hold their share each, and
// heavy calls run a few at once on workers of their own.
#include "transport/company_lanes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

namespace {

using pelor::transport::CompanyLanes;
using pelor::transport::WorkerPool;
using Weight = CompanyLanes::Weight;
using Names = std::set<std::string>;
using namespace std::chrono_literals;

// Named calls that run until they are let go.
class Calls {
 public:
  Calls(std::size_t workers, std::size_t share, std::size_t heavyPlaces, std::size_t keptIdle = 0)
      : lanes(pool, share, heavyPlaces, keptIdle),
        pool(workers, [this] { lanes.admitWaitingCalls(); }) {}
  ~Calls() {
    {
      std::lock_guard lock(mutex_);
      everyone_ = true;
    }
    changed_.notify_all();
    lanes.close();
    pool.join();
  }

  // On a worker, in a place of `company` when it may take one, else waiting for one.
  void make(const std::string& name, const std::string& company, Weight weight = Weight::Light) {
    pool.post([this, name, ask = CompanyLanes::Ask{company, weight}] {
      auto run = [this, name] { hold(name); };
      if (auto place = lanes.tryEnter(ask)) return run();
      lanes.wait(ask, run);
    });
  }
  void letGo(const std::string& name) {
    std::lock_guard lock(mutex_);
    letGo_.insert(name);
    changed_.notify_all();
  }
  // Whether exactly `names` come to run.
  bool runningAre(const Names& names) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 3s, [&] { return running_ == names; });
  }
  Names running() {
    std::lock_guard lock(mutex_);
    return running_;
  }

  CompanyLanes lanes;
  WorkerPool pool;

 private:
  void hold(const std::string& name) {
    std::unique_lock lock(mutex_);
    running_.insert(name);
    changed_.notify_all();
    changed_.wait(lock, [&] { return everyone_ || letGo_.count(name); });
    running_.erase(name);
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Names running_, letGo_;
  bool everyone_ = false;
};

TEST(CompanyLanes, ACompanyAloneUsesEveryWorker) {
  Calls calls(4, 2, 1);
  for (const auto* name : {"a1", "a2", "a3", "a4"}) calls.make(name, "A");
  EXPECT_TRUE(calls.runningAre({"a1", "a2", "a3", "a4"}));
  EXPECT_EQ(calls.lanes.held("A"), 4u);
}

// A company beyond its share leaves the kept workers idle, so that another company's call starts
// at once rather than when one of A's ends.
TEST(CompanyLanes, ACompanyBeyondItsShareLeavesTheKeptWorkersIdle) {
  Calls calls(4, 2, 1, 1);
  for (const auto* name : {"a1", "a2", "a3"}) calls.make(name, "A");
  ASSERT_TRUE(calls.runningAre({"a1", "a2", "a3"}));
  calls.make("a4", "A");
  calls.make("b1", "B");
  EXPECT_TRUE(calls.runningAre({"a1", "a2", "a3", "b1"}));
  // A at its share waits while taking a worker would leave none idle, and takes one once B's call
  // has ended.
  calls.letGo("a1");
  EXPECT_TRUE(calls.runningAre({"a2", "a3", "b1"}));
  calls.letGo("b1");
  EXPECT_TRUE(calls.runningAre({"a2", "a3", "a4"}));
}

// A holds every worker when B comes; as A's calls end, B's take the workers up to B's share,
// and from then on each company's ending call makes way for its own next one.
TEST(CompanyLanes, TwoCompaniesThatWaitHoldTheirShareEach) {
  Calls calls(4, 2, 1);
  for (const auto* name : {"a1", "a2", "a3", "a4"}) calls.make(name, "A");
  ASSERT_TRUE(calls.runningAre({"a1", "a2", "a3", "a4"}));
  for (const auto* name : {"a5", "a6"}) calls.make(name, "A");
  for (const auto* name : {"b1", "b2", "b3"}) calls.make(name, "B");
  const std::vector<std::pair<const char*, Names>> steps = {
      {"a1", {"a2", "a3", "a4", "b1"}},  // A's waiting calls make way for B's
      {"a2", {"a3", "a4", "b1", "b2"}},
      {"a3", {"a4", "a5", "b1", "b2"}},  // both at their share: A's next, not B's third
      {"a4", {"a5", "a6", "b1", "b2"}},
      {"b1", {"a5", "a6", "b2", "b3"}},
  };
  for (const auto& [ended, after] : steps) {
    calls.letGo(ended);
    EXPECT_TRUE(calls.runningAre(after)) << "after " << ended;
  }
}

// Heavy calls run on their own few workers; past those they wait without a worker, whatever
// their company, and their company's other calls pass them.
TEST(CompanyLanes, HeavyCallsRunOnTheirOwnWorkersAndBeyondThemWait) {
  Calls calls(4, 2, 1);
  calls.make("export-a", "A", Weight::Heavy);
  ASSERT_TRUE(calls.runningAre({"export-a"}));
  calls.make("export-b", "B", Weight::Heavy);
  calls.make("export-a2", "A", Weight::Heavy);
  calls.make("list-a", "A");
  ASSERT_TRUE(calls.runningAre({"export-a", "list-a"}));
  // Only the list holds a common worker.
  while (calls.pool.idleWorkers() != 3) std::this_thread::yield();
  calls.letGo("export-a");
  // The company holding fewer places goes first.
  EXPECT_TRUE(calls.runningAre({"export-b", "list-a"}));
  calls.letGo("export-b");
  EXPECT_TRUE(calls.runningAre({"export-a2", "list-a"}));
}

}  // namespace
