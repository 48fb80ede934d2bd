#pragma once
// PostgreSQL through libpq: a bounded pool of connections, each with its own prepared
// statements. Write transactions are SERIALIZABLE, so code written against SQLite's single
// writer keeps its guarantees; a collision surfaces as store::Conflict and the caller runs the
// whole transaction again. A write in its company's turn (TxMode::Turn) is a REPEATABLE READ
// snapshot taken in the turn; read transactions are REPEATABLE READ READ ONLY snapshots.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/database.h"

namespace pelor::store {

class PostgresDatabase : public Database {
 public:
  // Connects once at once, so a bad connection string fails here with libpq's reason
  // (std::runtime_error, one line).
  PostgresDatabase(std::string conninfo, std::size_t maxConnections);
  ~PostgresDatabase() override;
  // Waits a few seconds for a free connection when all are lent, then throws Busy.
  Lease acquire() override;
  Dialect dialect() const override;

 private:
  void giveBack(std::unique_ptr<Connection> conn);
  std::string conninfo_;
  std::size_t max_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
};

}  // namespace pelor::store
