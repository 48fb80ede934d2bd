#pragma once
// PostgreSQL plans by its statistics of each table. A table it has none for, or whose rows grew
// far past what they say, gets plans made for another size: a new database's postings scanned
// whole tables inside the company's turn, at a fifth of their later pace, until autovacuum came
// round a minute later. Tables that grow faster than autovacuum analyses them fared the same.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "store/database.h"

namespace pelor::store {

// Analyses the tables never analysed and those whose rows grew past kGrowthFactor times what
// their last analyse counted (and by kGrowthFloor rows at least); answers how many it analysed.
// A table another session analyses at the moment is left to it. PostgreSQL only.
inline constexpr int kGrowthFactor = 2;
inline constexpr int kGrowthFloor = 100;
int analyzeGrownTables(Connection& conn);

// Runs analyzeGrownTables every `period`, on its own thread, until destroyed.
class StatisticsKeeper {
 public:
  StatisticsKeeper(Database& db, std::chrono::milliseconds period);
  ~StatisticsKeeper();
  StatisticsKeeper(const StatisticsKeeper&) = delete;
  StatisticsKeeper& operator=(const StatisticsKeeper&) = delete;

 private:
  void loop();

  Database& db_;
  std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pelor::store
