#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "store/database.h"

namespace pelor::store {

// SQLite in WAL mode with foreign keys on; connections are pooled and opened on demand, and
// write transactions of this process take turns on an in-process lock.
class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(std::filesystem::path file);
  Lease acquire() override;
  Dialect dialect() const override;

 private:
  std::unique_ptr<Connection> open();
  std::filesystem::path file_;
  std::mutex mutex_;
  // Writers of this process queue here rather than in SQLite's busy handler, which polls
  // with sleeps of up to 100 ms and so turns a short queue into long tail latencies.
  std::timed_mutex writers_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace pelor::store
