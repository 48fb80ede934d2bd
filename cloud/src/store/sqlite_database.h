#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "store/database.h"

namespace pelor::store {

// SQLite in WAL mode with foreign keys on; connections are pooled and opened on demand.
class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(std::filesystem::path file);
  Lease acquire() override;
  Dialect dialect() const override;

 private:
  std::unique_ptr<Connection> open() const;
  std::filesystem::path file_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace pelor::store
