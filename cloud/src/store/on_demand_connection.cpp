/*
 * A Connection that takes pooled connections from the Database only when needed. Outside a
 * transaction, each query goes to a reader and each write to a writer acquired for that one call.
 * begin or lockKeys pins one connection in held_ until both the transaction and the key locks have
 * ended. inTransaction_ and holdsKeys_ are the two reasons to keep it, and releaseWhenIdle drops
 * it when neither remains.
 */
#include "store/on_demand_connection.h"

#include <stdexcept>

namespace pelor::store {

// Reads outside a transaction go to the readers' pool; writes and transactions to the other.
Rows OnDemandConnection::query(const std::string& sql, const Params& params) {
  if (held_) return (*held_)->query(sql, params);
  return db_.acquireReader()->query(sql, params);
}

int64_t OnDemandConnection::execute(const std::string& sql, const Params& params) {
  if (held_) return (*held_)->execute(sql, params);
  return db_.acquire()->execute(sql, params);
}

void OnDemandConnection::executeScript(const std::string& script) {
  if (held_) return (*held_)->executeScript(script);
  db_.acquire()->executeScript(script);
}

void OnDemandConnection::begin(TxMode mode) {
  auto& conn = held(mode);
  try {
    conn.begin(mode);
  } catch (...) {
    // A failed begin lets go of the connection unless key locks still need it.
    releaseWhenIdle();
    throw;
  }
  inTransaction_ = true;
}

// A failed commit keeps the connection: the caller's rollback ends the transaction and frees it.
void OnDemandConnection::commit() {
  if (!held_) throw std::logic_error("commit without a transaction");
  (*held_)->commit();
  inTransaction_ = false;
  releaseWhenIdle();
}

void OnDemandConnection::rollback() {
  if (held_) (*held_)->rollback();
  inTransaction_ = false;
  releaseWhenIdle();
}

void OnDemandConnection::lockKeys(const std::vector<int64_t>& keys,
                                  const std::vector<int64_t>& shared) {
  auto& conn = held(TxMode::Write);
  try {
    conn.lockKeys(keys, shared);
  } catch (...) {
    releaseWhenIdle();
    throw;
  }
  holdsKeys_ = true;
}

void OnDemandConnection::unlockKeys() {
  if (held_) (*held_)->unlockKeys();
  holdsKeys_ = false;
  releaseWhenIdle();
}

Connection& OnDemandConnection::held(TxMode mode) {
  // A read-mode begin pins a reader. Once a connection is pinned it serves every later mode, so
  // lockKeys inside a read transaction uses that reader.
  if (!held_) held_.emplace(mode == TxMode::Read ? db_.acquireReader() : db_.acquire());
  return **held_;
}

void OnDemandConnection::releaseWhenIdle() {
  if (!inTransaction_ && !holdsKeys_) held_.reset();
}

}  // namespace pelor::store
