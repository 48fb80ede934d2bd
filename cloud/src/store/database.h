#pragma once
// The one storage interface business code sees, with SQLite and PostgreSQL behind it.
// SQL uses `?` placeholders only (translated per statement where the driver needs it); values
// are integers, texts or NULL (never binary floating point). Write SQL both databases accept:
// integers BIGINT, texts TEXT, JSON `doc` columns JSONB, `INSERT ... ON CONFLICT`, `RETURNING`;
// the few expressions that differ come from store/dialect.h. A `?` is always a placeholder,
// so PostgreSQL's jsonb `?` operators are written as functions (jsonb_exists).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace pelor::store {

using Value = std::variant<std::nullptr_t, int64_t, std::string>;
using Params = std::vector<Value>;

class Row {
 public:
  Row(std::shared_ptr<const std::unordered_map<std::string, std::size_t>> columns,
      std::vector<Value> values)
      : columns_(std::move(columns)), values_(std::move(values)) {}
  std::string text(const std::string& column) const;  // NULL → ""
  int64_t integer(const std::string& column) const;   // NULL → 0
  bool isNull(const std::string& column) const;
  // By position in the SELECT list, for loops over many rows: no lookup by name, and a text
  // moved out rather than copied (the row answers "" for it afterwards).
  int64_t integerAt(std::size_t index) const;  // NULL → 0
  std::string takeText(std::size_t index);     // NULL → ""
  const Value& valueAt(std::size_t index) const { return values_.at(index); }

 private:
  const Value& at(const std::string& column) const;
  std::shared_ptr<const std::unordered_map<std::string, std::size_t>> columns_;
  std::vector<Value> values_;
};

using Rows = std::vector<Row>;

// A row handed to Connection::forEach, by position in the SELECT list; what it answers is valid
// until the next row.
class RowView {
 public:
  virtual int64_t integerAt(std::size_t index) const = 0;        // NULL → 0
  virtual std::string_view textAt(std::size_t index) const = 0;  // NULL → ""

 protected:
  ~RowView() = default;
};

struct Statement {
  std::string sql;
  Params params;
};

// A statement a transaction is expected to run (Connection::runAhead); `writes` when it changes
// anything.
struct Expected {
  Statement statement;
  bool writes = false;
};

enum class Dialect { Sqlite, Postgres };

// The transaction collided with another (a serialisation failure, a deadlock, a concurrent
// insert of the same key): running the whole transaction again may succeed.
class Conflict : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A write transaction did not run the writes it was expected to run (Connection::runAhead), or
// not in that order: run again without expecting them, it does what it would have done.
class Mispredicted : public Conflict {
 public:
  Mispredicted() : Conflict("the transaction did not run the writes expected of it") {}
};
// The database cannot be reached (down, restarting, connection lost); the pool reconnects on
// later calls.
class Unavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The database stayed locked, or every pooled connection stayed lent, past a short wait.
class Busy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Rows query(const std::string& sql, const Params& params = {}) = 0;
  // Hands each row to `each` as it is read and keeps none: for long results read once. `each`
  // runs no statement on this connection. A store without a way of its own hands on the rows
  // of query().
  virtual void forEach(const std::string& sql, const Params& params,
                       const std::function<void(const RowView&)>& each);
  // Runs a statement; answers the number of rows it changed.
  virtual int64_t execute(const std::string& sql, const Params& params = {}) = 0;
  std::optional<Row> queryOne(const std::string& sql, const Params& params = {});
  // Runs statements that answer no rows, in order, as execute() would, but where the driver
  // can without waiting for each one's answer: one round trip instead of one per statement.
  // The first failure throws as execute() would; the statements after it do not run.
  virtual void executeAll(std::vector<Statement> statements);
  // Runs queries none of which needs another's answer, in order, as query() would, but where
  // the driver can in one round trip: the rows of each, in the order given. The first failure
  // throws as query() would.
  virtual std::vector<Rows> queryAll(const std::vector<Statement>& statements);
  // Runs a statement that answers no rows and whose count nobody reads, where the driver can
  // with the connection's next statement or commit, in the same round trip; it always runs
  // before them, and its failure is thrown from them. For writes no later step of the call
  // handles the failure of: the transaction fails as it would have.
  virtual void executeLater(const std::string& sql, Params params) { execute(sql, params); }
  // Reads of the open transaction whose rows a later query(), forEach() or queryAll() of the same
  // text and parameters will want, before any write: where the driver can, they go with the
  // connection's next round trip and their rows wait for that query (answered once). A write, or
  // the transaction's end, drops what waits. Elsewhere this does nothing and each query asks when
  // it comes.
  virtual void readAhead(std::vector<Statement> statements) { (void)statements; }
  // The first statements the open transaction is expected to run, writes among them, in the
  // order it will run them: where the driver can, they go with the connection's next round trip
  // and each answer waits for the transaction's own statement of the same text and parameters
  // (answered once), as a read sent ahead does. The caller vouches that nothing the transaction
  // runs before its own of them reads what they write or writes what they read. A write of the
  // transaction that is not the next one expected, or a commit while one is still expected,
  // throws Mispredicted (the transaction cannot be committed). Elsewhere this does nothing.
  virtual void runAhead(std::vector<Expected> statements) { (void)statements; }
  // Runs several statements of our own fixed text (migrations); no parameters.
  virtual void executeScript(const std::string& script) = 0;

  // Write: SERIALIZABLE where the store runs writers side by side, so code written against
  // SQLite's single writer keeps its guarantees. Turn: a write that runs while every other write
  // of what it reads or writes waits (it holds its company's turn alone, see lockKeys): it needs
  // only a snapshot taken once the turn is its own, and a row another transaction changed
  // meanwhile still collides. Serializable checks there would only count other companies'
  // writes to the same tables as conflicts.
  enum class TxMode { Read, Write, Turn };
  virtual void begin(TxMode mode) = 0;
  virtual void commit() = 0;
  // Ends an open transaction, if any; never throws.
  virtual void rollback() = 0;
  virtual Dialect dialect() const = 0;
  // False once the connection is broken; the pool then drops it instead of lending it again.
  virtual bool healthy() const { return true; }

  // Session locks that queue writers which would otherwise collide (one company's counter):
  // taken outside a transaction, so the snapshot of the next one already holds what the
  // previous holder committed. `shared` ones first, held shared (their holders run beside each
  // other but never beside one holding the key alone), then `keys`, in the order given: callers
  // name keys in one fixed order, so two sessions never hold one each and wait for the other.
  // Waits like any lock, then Busy; on a failure nothing stays held. SQLite's single writer
  // queues writers already: there they cost nothing.
  virtual void lockKeys(const std::vector<int64_t>& keys, const std::vector<int64_t>& shared = {}) {
    (void)keys, (void)shared;
  }
  // Releases every key this connection holds; never throws.
  virtual void unlockKeys() {}
};

// The key of a lock name, the same in every process that uses the database.
int64_t lockKey(std::string_view name);

// Holds `keys` on `conn` for its lifetime, or until the commit of a write transaction, which
// may release them with itself; end the transaction before it goes.
class KeyLocks {
 public:
  KeyLocks(Connection& conn, const std::vector<int64_t>& keys,
           const std::vector<int64_t>& shared = {})
      : conn_(conn) {
    conn_.lockKeys(keys, shared);
  }
  KeyLocks(const KeyLocks&) = delete;
  KeyLocks& operator=(const KeyLocks&) = delete;
  ~KeyLocks() { conn_.unlockKeys(); }

 private:
  Connection& conn_;
};

// A connection lent to one request; it goes back to the pool when the lease ends.
class Lease {
 public:
  Lease(std::unique_ptr<Connection> conn, std::function<void(std::unique_ptr<Connection>)> back)
      : conn_(std::move(conn)), back_(std::move(back)) {}
  Lease(Lease&&) = default;
  Lease& operator=(Lease&&) = delete;
  // A connection goes back to the pool clean: whatever transaction is still open is rolled
  // back and whatever key it still holds is released.
  ~Lease() {
    if (!conn_) return;
    conn_->rollback();
    conn_->unlockKeys();
    back_(std::move(conn_));
  }
  Connection& operator*() const { return *conn_; }
  Connection* operator->() const { return conn_.get(); }

 private:
  std::unique_ptr<Connection> conn_;
  std::function<void(std::unique_ptr<Connection>)> back_;
};

class Database {
 public:
  virtual ~Database() = default;
  // A connection for any call.
  virtual Lease acquire() = 0;
  // A connection for a call that only reads; a store may keep these apart from the others.
  virtual Lease acquireReader() { return acquire(); }
  // Opens ahead of the first calls the connections they will want.
  virtual void warmUp() {}
  virtual Dialect dialect() const = 0;
};

// How often a transaction that met a Conflict is run again before the caller gets the Conflict.
// Serializable transactions on small, busy tables collide often but always let one through,
// so a few quick tries settle it; the pauses add up to well under a second.
inline constexpr int kConflictRetries = 10;
// A short random pause before the next try, growing with `attempt`, so two colliding
// transactions do not collide again in step.
void pauseBeforeRetry(int attempt);

// Runs `work` in one transaction: commit on return, rollback on any exception, except that a
// `Kept` exception (a refusal that must leave its record) commits what `work` wrote before it
// goes on. On a Conflict the whole of `work` runs again in a new transaction (a bounded number
// of times), so `work` must not keep state from a failed try.
template <typename Kept, typename Work>
auto inTransactionKeeping(Connection& conn, Connection::TxMode mode, Work&& work) {
  for (int attempt = 1;; ++attempt) {
    bool collided = false;
    conn.begin(mode);
    try {
      if constexpr (std::is_void_v<decltype(work())>) {
        work();
        conn.commit();
        return;
      } else {
        auto result = work();
        conn.commit();
        return result;
      }
    } catch (const Conflict&) {
      collided = true;
    } catch (const Kept&) {
      try {
        conn.commit();
      } catch (const Conflict&) {
        collided = true;
      }
      if (!collided) throw;
    } catch (...) {
      conn.rollback();
      throw;
    }
    conn.rollback();
    if (attempt >= kConflictRetries) throw Conflict("the transaction kept colliding with others");
    pauseBeforeRetry(attempt);
  }
}

namespace detail {
struct NothingKept {};
}  // namespace detail

template <typename Work>
auto inTransaction(Connection& conn, Connection::TxMode mode, Work&& work) {
  return inTransactionKeeping<detail::NothingKept>(conn, mode, std::forward<Work>(work));
}

}  // namespace pelor::store
