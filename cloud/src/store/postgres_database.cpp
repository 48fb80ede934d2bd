#include "store/postgres_database.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace pelor::store {
namespace {

using ColumnIndex = std::shared_ptr<const std::unordered_map<std::string, std::size_t>>;

// Type oids of the results read back as integers (int2, int4, int8, bool); the rest is text.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23;

// `?` → `$1`, `$2` … outside quoted texts, names and comments.
std::string numberedPlaceholders(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int next = 0;
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (quote) {
      out += c;
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      auto end = sql.find('\n', i);
      if (end == std::string::npos) end = sql.size();
      out.append(sql, i, end - i);
      i = end - 1;
    } else if (c == '?') {
      out += '$' + std::to_string(++next);
    } else {
      out += c;
    }
  }
  return out;
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Parameters as libpq takes them: texts as they are, integers written out, NULL as no text.
class TextParams {
 public:
  explicit TextParams(const Params& params) {
    integers_.reserve(params.size());  // never moved: values_ points into them
    values_.reserve(params.size());
    lengths_.reserve(params.size());
    for (const auto& param : params) {
      if (auto i = std::get_if<int64_t>(&param)) {
        integers_.push_back(std::to_string(*i));
        add(integers_.back().c_str(), integers_.back().size());
      } else if (auto s = std::get_if<std::string>(&param)) {
        add(s->c_str(), s->size());
      } else {
        add(nullptr, 0);
      }
    }
  }
  int count() const { return static_cast<int>(values_.size()); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }

 private:
  void add(const char* value, std::size_t length) {
    values_.push_back(value);
    lengths_.push_back(static_cast<int>(length));
  }
  std::vector<std::string> integers_;
  std::vector<const char*> values_;
  std::vector<int> lengths_;
};

struct Prepared {
  std::string name;
  ColumnIndex columns;  // made from the first result
};

std::string oneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (auto& c : text)
    if (c == '\n') c = ' ';
  return text;
}

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(const std::string& conninfo) {
    // Defaults first: what the connection string says wins. Keepalives notice a vanished
    // server within seconds instead of a TCP timeout's minutes.
    const char* keys[] = {"connect_timeout",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "application_name",
                          "dbname",
                          nullptr};
    const char* values[] = {"5", "10", "2", "3", "10000", "pelor-cloud", conninfo.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string why = conn_ ? oneLine(PQerrorMessage(conn_)) : "out of memory";
      PQfinish(conn_);
      throw Unavailable("cannot connect to PostgreSQL: " + why);
    }
    // Lock waits end as "busy" rather than hold a worker; a lost server ends a call in seconds.
    run("SET lock_timeout = '3s'; SET idle_in_transaction_session_timeout = '60s'");
  }
  ~PostgresConnection() override { PQfinish(conn_); }

  Rows query(const std::string& sql, const Params& params) override {
    auto& prepared = prepare(sql);
    auto result = runOne({prepared, sql, params});
    if (!prepared.columns) prepared.columns = columnsOf(result.get());
    int n = PQntuples(result.get()), width = PQnfields(result.get());
    Rows rows;
    rows.reserve(n);
    for (int r = 0; r < n; ++r) {
      std::vector<Value> values;
      values.reserve(width);
      for (int c = 0; c < width; ++c) values.push_back(valueAt(result.get(), r, c));
      rows.emplace_back(prepared.columns, std::move(values));
    }
    return rows;
  }

  int64_t execute(const std::string& sql, const Params& params) override {
    auto result = runOne({prepare(sql), sql, params});
    const char* changed = PQcmdTuples(result.get());
    return *changed ? std::strtoll(changed, nullptr, 10) : 0;
  }

  void executeAll(std::vector<Statement> statements) override {
    if (statements.size() < 2 && !pendingBegin_ && !commitOwed_ && later_.empty())
      return Connection::executeAll(std::move(statements));
    std::vector<Borrowed> batch;
    batch.reserve(statements.size());
    for (const auto& s : statements) batch.push_back({prepare(s.sql), s.sql, s.params});
    pipelined(batch);
  }

  // Outside a transaction a statement runs at once: no rollback may drop it.
  void executeLater(const std::string& sql, Params params) override {
    if (!inTransaction_) return Connection::executeLater(sql, std::move(params));
    later_.push_back({prepare(sql), sql, std::move(params)});
  }

  void executeScript(const std::string& script) override {
    sendLater();
    if (auto begin = std::exchange(pendingBegin_, nullptr)) run(begin);
    run(script.c_str());
  }

  // Sent with the transaction's first statement, which takes its snapshot anyway: a round trip
  // less for every transaction.
  void begin(TxMode mode) override {
    reading_ = mode == TxMode::Read;
    inTransaction_ = true;
    pendingBegin_ = reading_ ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"
                             : "BEGIN ISOLATION LEVEL SERIALIZABLE";
  }
  void commit() override {
    inTransaction_ = false;
    if (later_.empty()) {
      if (std::exchange(pendingBegin_, nullptr)) return;  // nothing ran
      if (reading_) return sendReadCommit();
    }
    // COMMIT of a transaction in which a statement failed answers ROLLBACK, not an error.
    auto result = later_.empty() ? run("COMMIT") : std::move(pipelined({}, "COMMIT").back());
    if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
      throw std::runtime_error("transaction was rolled back after a failed statement");
  }
  void rollback() override {
    pendingBegin_ = nullptr;
    inTransaction_ = false;
    later_.clear();
    if (commitOwed_) return;  // the last transaction ended with its COMMIT; none began since
    auto status = PQtransactionStatus(conn_);
    if (status == PQTRANS_IDLE || status == PQTRANS_UNKNOWN) return;
    Result(PQexec(conn_, "ROLLBACK"));
  }
  Dialect dialect() const override { return Dialect::Postgres; }
  bool healthy() const override { return !broken_ && PQstatus(conn_) == CONNECTION_OK; }

  // Ascending order: two sessions that share keys never hold one each and wait for the other.
  void lockKeys(const std::vector<int64_t>& keys) override {
    auto sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    holdsKeys_ = true;
    try {
      for (auto key : sorted) execute("SELECT pg_advisory_lock(?)", {key});
    } catch (...) {
      unlockKeys();
      throw;
    }
  }
  // A key that stayed held would stop its queue for good: a connection that cannot release
  // is never lent again, and closing it releases what it held.
  void unlockKeys() override {
    if (!holdsKeys_) return;
    holdsKeys_ = false;
    try {
      execute("SELECT pg_advisory_unlock_all()", {});
    } catch (...) {
      broken_ = true;
    }
  }

 private:
  Prepared& prepare(const std::string& sql) {
    if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
    collectReadCommit();
    auto name = "s" + std::to_string(statements_.size() + 1);
    check(Result(PQprepare(conn_, name.c_str(), numberedPlaceholders(sql).c_str(), 0, nullptr)),
          sql);
    return statements_.emplace(sql, Prepared{name, nullptr}).first->second;
  }

  Result execPrepared(const Prepared& prepared, const Params& params, const std::string& sql) {
    collectReadCommit();
    TextParams text(params);
    return check(Result(PQexecPrepared(conn_, prepared.name.c_str(), text.count(), text.values(),
                                       text.lengths(), nullptr, 0)),
                 sql);
  }

  // A statement of the caller's, with its prepared shape.
  struct Borrowed {
    const Prepared& shape;
    const std::string& sql;
    const Params& params;
  };

  Result runOne(const Borrowed& statement) {
    if (!pendingBegin_ && !commitOwed_ && later_.empty())
      return execPrepared(statement.shape, statement.params, statement.sql);
    return std::move(pipelined({statement}).front());
  }

  // Sends the statements, after the BEGIN a transaction still owes and the statements left for
  // later, and then `last` (a command of our own, without parameters), then reads their answers
  // (after the answer a read transaction's COMMIT still owes): one round trip for all. Answers
  // the results of the statements and of `last`. The first failure is thrown once the
  // connection is out of pipeline mode again; the server skips the statements after it. No
  // answer is read before everything is sent, so the server holds the answers of all but the
  // last statement while this side writes: only the last may answer with many rows.
  std::vector<Result> pipelined(const std::vector<Borrowed>& callers, const char* last = nullptr) {
    const char* begin = std::exchange(pendingBegin_, nullptr);
    bool owed = std::exchange(commitOwed_, false);
    auto later = std::exchange(later_, {});
    std::vector<Borrowed> statements;
    statements.reserve(later.size() + callers.size());
    for (const auto& s : later) statements.push_back({s.shape, s.sql, s.params});
    for (const auto& s : callers) statements.push_back(s);
    std::vector<Result> results;
    Result committed;
    try {
      if (!PQenterPipelineMode(conn_)) throw lost();  // succeeds at once when still in it
      if (begin && !PQsendQueryParams(conn_, begin, 0, nullptr, nullptr, nullptr, nullptr, 0))
        throw lost();
      for (const auto& statement : statements) {
        TextParams text(statement.params);
        if (!PQsendQueryPrepared(conn_, statement.shape.name.c_str(), text.count(), text.values(),
                                 text.lengths(), nullptr, 0))
          throw lost();
      }
      if (last && !PQsendQueryParams(conn_, last, 0, nullptr, nullptr, nullptr, nullptr, 0))
        throw lost();
      if (!PQpipelineSync(conn_)) throw lost();
      if (owed) committed = readCommitAnswer();
      for (std::size_t i = 0; i < statements.size() + (begin ? 1 : 0) + (last ? 1 : 0); ++i) {
        results.push_back(nextResult());
        if (Result(PQgetResult(conn_))) throw lost();  // each answer ends with a null result
      }
      if (PQresultStatus(nextResult().get()) != PGRES_PIPELINE_SYNC || !PQexitPipelineMode(conn_))
        throw lost();
    } catch (...) {
      // Answers may be left unread: the connection cannot be lent again.
      broken_ = true;
      throw;
    }
    if (committed) check(std::move(committed), "COMMIT");
    if (begin) results.front() = check(std::move(results.front()), begin);
    auto answers = results.begin() + (begin ? 1 : 0);
    for (std::size_t i = 0; i < statements.size(); ++i)
      answers[i] = check(std::move(answers[i]), statements[i].sql);
    // COMMIT of a transaction in which a statement failed answers ROLLBACK: checked by commit().
    if (last && PQresultStatus(results.back().get()) != PGRES_COMMAND_OK)
      results.back() = check(std::move(results.back()), last);
    results.erase(results.begin(), answers + static_cast<std::ptrdiff_t>(later.size()));
    return results;
  }

  Result nextResult() {
    Result result(PQgetResult(conn_));
    if (!result || PQstatus(conn_) != CONNECTION_OK) throw lost();
    return result;
  }

  Unavailable lost() const {
    return Unavailable("PostgreSQL connection lost: " + oneLine(PQerrorMessage(conn_)));
  }

  Result run(const char* sql) {
    sendLater();
    collectReadCommit();
    return check(Result(PQexec(conn_, sql)), sql);
  }

  // A read transaction's COMMIT cannot fail but by a lost connection, and it changes nothing
  // anyone waits for: it is sent without waiting, and its answer is read with the answers of
  // the connection's next statements, in the same round trip (or before a statement that
  // cannot go in a pipeline). Until then the connection stays in pipeline mode.
  void sendReadCommit() {
    try {
      if (!PQenterPipelineMode(conn_) ||
          !PQsendQueryParams(conn_, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) ||
          !PQpipelineSync(conn_))
        throw lost();
    } catch (...) {
      broken_ = true;
      throw;
    }
    commitOwed_ = true;
  }

  // The answer of a COMMIT sent by sendReadCommit, then the end of its pipeline.
  Result readCommitAnswer() {
    auto result = nextResult();
    if (Result(PQgetResult(conn_))) throw lost();
    if (PQresultStatus(nextResult().get()) != PGRES_PIPELINE_SYNC) throw lost();
    return result;
  }

  // Runs the statements left for later now, where nothing follows them.
  void sendLater() {
    if (!later_.empty()) pipelined({});
  }

  void collectReadCommit() {
    if (!std::exchange(commitOwed_, false)) return;
    Result committed;
    try {
      committed = readCommitAnswer();
      if (!PQexitPipelineMode(conn_)) throw lost();
    } catch (...) {
      broken_ = true;
      throw;
    }
    check(std::move(committed), "COMMIT");
  }

  // Sorts a failure by what the caller can do about it; answers the result when it succeeded.
  Result check(Result result, const std::string& sql) {
    auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    std::string why = oneLine(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn_));
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    std::string code = state ? state : "";
    if (PQstatus(conn_) != CONNECTION_OK || code.starts_with("08") || code.starts_with("57P"))
      throw Unavailable("PostgreSQL connection lost: " + why);
    if (code == "40001" || code == "40P01") throw Conflict(why);
    if (code == "55P03" || code == "57014" || code == "53300") throw Busy(why);
    throw std::runtime_error("SQL failed (" + code + "): " + why + " in " + sql);
  }

  static ColumnIndex columnsOf(const PGresult* result) {
    auto map = std::make_shared<std::unordered_map<std::string, std::size_t>>();
    for (int i = 0; i < PQnfields(result); ++i) map->emplace(PQfname(result, i), i);
    return map;
  }

  static Value valueAt(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return nullptr;
    const char* text = PQgetvalue(result, row, column);
    int length = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
      case kBool:
        return int64_t{text[0] == 't'};
      case kInt2:
      case kInt4:
      case kInt8: {
        int64_t v = 0;
        std::from_chars(text, text + length, v);
        return v;
      }
      default:
        return std::string(text, length);
    }
  }

  PGconn* conn_ = nullptr;
  std::unordered_map<std::string, Prepared> statements_;
  const char* pendingBegin_ = nullptr;  // begin() was called; no statement has run since
  bool reading_ = false;                // the transaction begun last is a read
  bool inTransaction_ = false;          // begun, and neither committed nor rolled back
  bool commitOwed_ = false;             // see sendReadCommit
  struct Later {
    const Prepared& shape;
    std::string sql;
    Params params;
  };
  std::vector<Later> later_;  // see executeLater
  bool holdsKeys_ = false;
  bool broken_ = false;
};

constexpr auto kPoolWait = std::chrono::seconds(5);

}  // namespace

PostgresDatabase::PostgresDatabase(std::string conninfo, std::size_t maxConnections)
    : conninfo_(std::move(conninfo)), max_(std::max<std::size_t>(1, maxConnections)) {
  try {
    idle_.push_back(std::make_unique<PostgresConnection>(conninfo_));
  } catch (const Unavailable& e) {
    throw std::runtime_error(e.what());
  }
  open_ = 1;
}

PostgresDatabase::~PostgresDatabase() = default;

Dialect PostgresDatabase::dialect() const { return Dialect::Postgres; }

Lease PostgresDatabase::acquire() {
  std::unique_lock lock(mutex_);
  if (!returned_.wait_for(lock, kPoolWait, [&] { return !idle_.empty() || open_ < max_; }))
    throw Busy("every database connection is in use");
  std::unique_ptr<Connection> conn;
  if (!idle_.empty()) {
    conn = std::move(idle_.back());
    idle_.pop_back();
  } else {
    ++open_;
    lock.unlock();
    try {
      conn = std::make_unique<PostgresConnection>(conninfo_);
    } catch (...) {
      lock.lock();
      --open_;
      returned_.notify_one();
      throw;
    }
  }
  return Lease(std::move(conn), [this](std::unique_ptr<Connection> c) { giveBack(std::move(c)); });
}

void PostgresDatabase::giveBack(std::unique_ptr<Connection> conn) {
  std::vector<std::unique_ptr<Connection>> stale;
  {
    std::lock_guard lock(mutex_);
    if (conn->healthy()) {
      idle_.push_back(std::move(conn));
    } else {
      // One lost connection usually means the server went away: the idle ones are gone too.
      stale.swap(idle_);
      open_ -= stale.size() + 1;
    }
  }
  returned_.notify_all();
}

}  // namespace pelor::store
