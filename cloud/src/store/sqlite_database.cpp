#include "store/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "core/text.h"
#include "store/dialect.h"
#include "store/wal_write_batching.h"

namespace pelor::store {
// The handle below keeps its statements in these two, so they are not file-local: a class
// of external linkage may not hold members of a file-local type.
using SqliteColumns = std::shared_ptr<const std::unordered_map<std::string, std::size_t>>;

// A prepared statement with the index of its result columns, both made once per SQL text.
struct SqlitePrepared {
  sqlite3_stmt* stmt;
  SqliteColumns columns;
};

class SqliteStatementCache {
 public:
  explicit SqliteStatementCache(sqlite3* db) : db_(db) {}
  ~SqliteStatementCache() {
    for (auto& [sql, prepared] : cache_) sqlite3_finalize(prepared.stmt);
  }
  const SqlitePrepared& get(const std::string& sql) {
    if (auto it = cache_.find(sql); it != cache_.end()) {
      sqlite3_clear_bindings(it->second.stmt);
      return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("SQL prepare failed: ") + sqlite3_errmsg(db_));
    return cache_.emplace(sql, SqlitePrepared{stmt, columnsOf(stmt)}).first->second;
  }

 private:
  static SqliteColumns columnsOf(sqlite3_stmt* stmt) {
    auto map = std::make_shared<std::unordered_map<std::string, std::size_t>>();
    int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) map->emplace(sqlite3_column_name(stmt, i), i);
    return map;
  }

  sqlite3* db_;
  std::unordered_map<std::string, SqlitePrepared> cache_;
};

namespace {

// Every step of a statement ends with it reset, whether it finished or failed, so a failed
// statement never holds its read snapshot or blocks the connection's next COMMIT.
struct ResetOnExit {
  sqlite3_stmt* stmt;
  ~ResetOnExit() { sqlite3_reset(stmt); }
};

// A read transaction that cannot become a writer because another wrote meanwhile must start
// over; any other lock still held after the busy timeout means the database is busy.
[[noreturn]] void throwFailure(int extended, const std::string& why) {
  if (extended == SQLITE_BUSY_SNAPSHOT) throw Conflict(why);
  int primary = extended & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw Busy("database is busy: " + why);
  throw std::runtime_error(why);
}

// The statement's current row, read in place.
class StatementRow : public RowView {
 public:
  explicit StatementRow(sqlite3_stmt* stmt) : stmt_(stmt) {}
  int64_t integerAt(std::size_t index) const override {
    return sqlite3_column_int64(stmt_, static_cast<int>(index));
  }
  std::string_view textAt(std::size_t index) const override {
    auto column = static_cast<int>(index);
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string_view(text, sqlite3_column_bytes(stmt_, column)) : std::string_view();
  }

 private:
  sqlite3_stmt* stmt_;
};

// fold_case(text): the text with every letter in lower case as PostgreSQL's lower() gives it,
// so substring searches compare the same on both stores (SQLite's own LIKE folds ASCII alone).
void foldCaseFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  auto folded = text::foldCase(std::string_view(text ? text : "", sqlite3_value_bytes(argv[0])));
  sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// How long a writer waits for its turn, in this process and then in SQLite's lock, before the
// call answers "busy".
constexpr int kWriteWaitMs = 5000;

}  // namespace

// One open handle of the database file with its prepared statements.
class SqliteHandle {
 public:
  SqliteHandle(const std::filesystem::path& file, WalCheckpointer& checkpointer,
               FileMapping mapping) {
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        walWriteBatchingVfs()) != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open database " + file.string() + ": " + why);
    }
    // Writers queue here for the write lock; past this a call answers "busy" rather than wait on.
    sqlite3_busy_timeout(db_, kWriteWaitMs);
    statements_ = std::make_unique<SqliteStatementCache>(db_);
    exec("PRAGMA journal_mode=WAL");
    checkpointer.watch(db_);
    exec("PRAGMA foreign_keys=ON");
    exec("PRAGMA synchronous=NORMAL");
    // A mapping is address space shared with the OS page cache, not memory of each connection,
    // but SQLite unmaps all of it whenever it finds the database changed since its last
    // transaction; tearing down and faulting in the mapping again costs more than the copies.
    if (mapping == FileMapping::Mapped) exec("PRAGMA mmap_size=1073741824");
    exec("PRAGMA cache_size=-16384");
    if (sqlite3_create_function_v2(db_, sql::kFoldCaseFunction, 1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   foldCaseFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("cannot add fold_case: ") + sqlite3_errmsg(db_));
  }
  SqliteHandle(const SqliteHandle&) = delete;
  SqliteHandle& operator=(const SqliteHandle&) = delete;
  ~SqliteHandle() {
    statements_.reset();
    sqlite3_close(db_);
  }

  Rows query(const std::string& sql, const Params& params) {
    const auto& prepared = prepare(sql, params);
    auto* stmt = prepared.stmt;
    const auto& columns = prepared.columns;
    ResetOnExit reset{stmt};
    Rows rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) rows.emplace_back(columns, valuesOf(stmt));
    check(rc, sql);
    return rows;
  }

  void forEach(const std::string& sql, const Params& params,
               const std::function<void(const RowView&)>& each) {
    auto* stmt = prepare(sql, params).stmt;
    ResetOnExit reset{stmt};
    StatementRow row{stmt};
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) each(row);
    check(rc, sql);
  }

  int64_t execute(const std::string& sql, const Params& params) {
    auto* stmt = prepare(sql, params).stmt;
    ResetOnExit reset{stmt};
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    check(rc, sql);
    return sqlite3_changes(db_);
  }

  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string why = error ? error : "?";
      sqlite3_free(error);
      throwFailure(sqlite3_extended_errcode(db_), std::string(sql) + ": " + why);
    }
  }

  // Ends whatever transaction is open; nothing when none is.
  void rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

 private:
  // Texts are bound without a copy: `params` outlive the statement's run, and the next use of
  // the statement clears its bindings before anything reads them again.
  const SqlitePrepared& prepare(const std::string& sql, const Params& params) {
    const auto& prepared = statements_->get(sql);
    auto* stmt = prepared.stmt;
    for (std::size_t i = 0; i < params.size(); ++i) {
      int index = static_cast<int>(i + 1);
      std::visit(
          [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
              sqlite3_bind_null(stmt, index);
            else if constexpr (std::is_same_v<T, int64_t>)
              sqlite3_bind_int64(stmt, index, v);
            else
              sqlite3_bind_text(stmt, index, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
          },
          params[i]);
    }
    return prepared;
  }

  static std::vector<Value> valuesOf(sqlite3_stmt* stmt) {
    int n = sqlite3_column_count(stmt);
    std::vector<Value> values;
    values.reserve(n);
    for (int i = 0; i < n; ++i) {
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_NULL:
          values.emplace_back(nullptr);
          break;
        case SQLITE_INTEGER:
          values.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
          break;
        default: {
          auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
          values.emplace_back(std::string(p, sqlite3_column_bytes(stmt, i)));
        }
      }
    }
    return values;
  }

  void check(int rc, const std::string& sql) {
    if (rc != SQLITE_DONE) {
      std::string why = sqlite3_errmsg(db_);
      int extended = sqlite3_extended_errcode(db_);
      throwFailure(extended,
                   "SQL failed (" + std::to_string(extended) + "): " + why + " in " + sql);
    }
  }

  sqlite3* db_ = nullptr;
  std::unique_ptr<SqliteStatementCache> statements_;
};

namespace {

// What a connection needs to write: the process's write turn and the handle that writes.
struct WriteSide {
  const std::filesystem::path& file;
  FairTurn& turn;
  std::unique_ptr<SqliteHandle>& handle;  // guarded by `turn`; opened by the first writer
  WalCheckpointer& checkpointer;
};

// The write turn, held from BEGIN IMMEDIATE to the end of the transaction, with the shared
// writing handle; ending it without a commit rolls back whatever the transaction left.
class WriteTurn {
 public:
  explicit WriteTurn(const WriteSide& side)
      : lock_(side.turn, std::chrono::milliseconds(kWriteWaitMs)) {
    if (!lock_) throw Busy("database is busy: waited for the write lock");
    if (!side.handle)
      side.handle =
          std::make_unique<SqliteHandle>(side.file, side.checkpointer, FileMapping::Unmapped);
    handle_ = side.handle.get();
    handle_->execute("BEGIN IMMEDIATE", {});
  }
  WriteTurn(const WriteTurn&) = delete;
  WriteTurn& operator=(const WriteTurn&) = delete;
  ~WriteTurn() { handle_->rollback(); }
  SqliteHandle& handle() { return *handle_; }

 private:
  std::unique_lock<FairTurn> lock_;
  SqliteHandle* handle_ = nullptr;
};

// A pooled connection: reads on a handle of its own; write transactions on the shared writing
// handle while it holds the write turn.
class SqliteConnection : public Connection {
 public:
  SqliteConnection(const WriteSide& writes, FileMapping mapping)
      : own_(writes.file, writes.checkpointer, mapping), writes_(writes) {}

  Rows query(const std::string& sql, const Params& params) override {
    return active().query(sql, params);
  }
  void forEach(const std::string& sql, const Params& params,
               const std::function<void(const RowView&)>& each) override {
    active().forEach(sql, params, each);
  }
  int64_t execute(const std::string& sql, const Params& params) override {
    return active().execute(sql, params);
  }
  void executeScript(const std::string& script) override { active().exec(script.c_str()); }
  Dialect dialect() const override { return Dialect::Sqlite; }

  void begin(TxMode mode) override {
    if (mode == TxMode::Read)
      own_.execute("BEGIN", {});
    else
      turn_.emplace(writes_);
  }
  void commit() override {
    active().execute("COMMIT", {});
    turn_.reset();
  }
  void rollback() override {
    turn_.reset();
    own_.rollback();
  }

 private:
  SqliteHandle& active() { return turn_ ? turn_->handle() : own_; }

  SqliteHandle own_;
  WriteSide writes_;
  std::optional<WriteTurn> turn_;
};

}  // namespace

SqliteDatabase::SqliteDatabase(std::filesystem::path file, std::size_t connections,
                               std::chrono::milliseconds wait, WalLimits wal)
    : file_(file),
      checkpointer_(std::move(file), writeTurn_, wal),
      readers_(*this, FileMapping::Mapped, std::max<std::size_t>(1, connections), wait),
      writers_(*this, FileMapping::Unmapped, std::max<std::size_t>(1, connections), wait) {
  // A pooled connection is used by one thread at a time, so SQLite's own per-call locking and
  // its global allocation statistics are pure contention under load.
  static std::once_flag configured;
  std::call_once(configured, [] {
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  });
}

SqliteDatabase::~SqliteDatabase() = default;

std::unique_ptr<Connection> SqliteDatabase::open(FileMapping mapping) {
  return std::make_unique<SqliteConnection>(
      WriteSide{file_, writeTurn_, writeHandle_, checkpointer_}, mapping);
}

Dialect SqliteDatabase::dialect() const { return Dialect::Sqlite; }

Lease SqliteDatabase::acquire() { return writers_.lend(); }

Lease SqliteDatabase::acquireReader() { return readers_.lend(); }

void SqliteDatabase::warmUp() {
  readers_.fill();
  writers_.fill();
}

Lease SqliteDatabase::Pool::lend() {
  std::unique_lock lock(mutex_);
  if (!returned_.wait_for(lock, wait_, [&] { return !idle_.empty() || open_ < max_; }))
    throw Busy("every database connection is in use");
  std::unique_ptr<Connection> conn;
  if (!idle_.empty()) {
    conn = std::move(idle_.back());
    idle_.pop_back();
  } else {
    ++open_;
    lock.unlock();
    try {
      conn = owner_.open(mapping_);
    } catch (...) {
      lock.lock();
      --open_;
      returned_.notify_one();
      throw;
    }
  }
  return Lease(std::move(conn), [this](std::unique_ptr<Connection> c) { giveBack(std::move(c)); });
}

void SqliteDatabase::Pool::giveBack(std::unique_ptr<Connection> conn) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(conn));
  }
  returned_.notify_one();
}

// Every connection of the pool is opened and parses the schema now rather than in a call.
void SqliteDatabase::Pool::fill() {
  std::vector<Lease> held;
  held.reserve(max_);
  while (held.size() < max_) held.push_back(lend());
  for (auto& conn : held) conn->executeScript("SELECT COUNT(*) FROM sqlite_schema");
}

}  // namespace pelor::store
