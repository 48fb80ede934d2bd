#include "store/table_statistics.h"

#include <iostream>
#include <string>
#include <vector>

namespace pelor::store {

int analyzeGrownTables(Connection& conn) {
  // Names quoted by the server itself; pg_class counts the rows of the last analyse (or
  // vacuum), the statistics collector those live now.
  std::vector<std::string> grown;
  for (const auto& row : conn.query(
           "SELECT format('%I.%I', s.schemaname, s.relname) AS name FROM pg_stat_user_tables s "
           "JOIN pg_class c ON c.oid = s.relid WHERE s.schemaname = current_schema() AND "
           "(COALESCE(s.last_analyze, s.last_autoanalyze) IS NULL OR "
           "s.n_live_tup >= ? * GREATEST(c.reltuples, 0) + ?)",
           {int64_t{kGrowthFactor}, int64_t{kGrowthFloor}}))
    grown.push_back(row.text("name"));
  for (const auto& table : grown) conn.executeScript("ANALYZE (SKIP_LOCKED) " + table);
  return static_cast<int>(grown.size());
}

StatisticsKeeper::StatisticsKeeper(Database& db, std::chrono::milliseconds period)
    : db_(db), period_(period), thread_([this] { loop(); }) {}

StatisticsKeeper::~StatisticsKeeper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void StatisticsKeeper::loop() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
    lock.unlock();
    try {
      analyzeGrownTables(*db_.acquire());
    } catch (const std::exception& e) {
      // A busy or lost database is no reason to stop: the next pass analyses what this one left.
      std::cerr << "[statistics] " << e.what() << std::endl;
    }
    lock.lock();
  }
}

}  // namespace pelor::store
