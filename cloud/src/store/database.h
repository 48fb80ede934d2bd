#pragma once
// The one storage interface business code sees. SQL uses `?` placeholders only, so a
// PostgreSQL implementation can translate them; values are integers, texts or NULL
// (never binary floating point).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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

 private:
  const Value& at(const std::string& column) const;
  std::shared_ptr<const std::unordered_map<std::string, std::size_t>> columns_;
  std::vector<Value> values_;
};

using Rows = std::vector<Row>;

class Connection {
 public:
  virtual ~Connection() = default;
  virtual Rows query(const std::string& sql, const Params& params = {}) = 0;
  // Runs a statement; answers the number of rows it changed.
  virtual int64_t execute(const std::string& sql, const Params& params = {}) = 0;
  std::optional<Row> queryOne(const std::string& sql, const Params& params = {});

  enum class TxMode { Read, Write };
  virtual void begin(TxMode mode) = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
};

// A connection lent to one request; it goes back to the pool when the lease ends.
class Lease {
 public:
  Lease(std::unique_ptr<Connection> conn, std::function<void(std::unique_ptr<Connection>)> back)
      : conn_(std::move(conn)), back_(std::move(back)) {}
  Lease(Lease&&) = default;
  Lease& operator=(Lease&&) = delete;
  ~Lease() {
    if (conn_) back_(std::move(conn_));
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
  virtual Lease acquire() = 0;
};

// Runs `work` in one transaction: commit on return, rollback on any exception.
template <typename Work>
auto inTransaction(Connection& conn, Connection::TxMode mode, Work&& work) {
  conn.begin(mode);
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      conn.commit();
    } else {
      auto result = work();
      conn.commit();
      return result;
    }
  } catch (...) {
    conn.rollback();
    throw;
  }
}

}  // namespace pelor::store
