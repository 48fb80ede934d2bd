#pragma once
// A connection for calls that do slow work between their database steps (password hashing):
// it borrows a pooled connection for each statement run outside a transaction and holds one
// only from begin() to commit() or rollback(), so the slow work in between holds none and
// other calls are never kept waiting for a connection by it.
#include <optional>

#include "store/database.h"

namespace pelor::store {

class OnDemandConnection : public Connection {
 public:
  explicit OnDemandConnection(Database& db) : db_(db) {}

  Rows query(const std::string& sql, const Params& params = {}) override;
  int64_t execute(const std::string& sql, const Params& params = {}) override;
  void executeScript(const std::string& script) override;
  void begin(TxMode mode) override;
  void commit() override;
  void rollback() override;
  Dialect dialect() const override { return db_.dialect(); }
  void lockKeys(const std::vector<int64_t>& keys, const std::vector<int64_t>& shared) override;
  void unlockKeys() override;

 private:
  Connection& held(TxMode mode);
  void releaseWhenIdle();

  Database& db_;
  std::optional<Lease> held_;
  bool inTransaction_ = false;
  bool holdsKeys_ = false;
};

}  // namespace pelor::store
