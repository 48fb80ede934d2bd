#include "store/postgres_database.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

namespace pelor::store {
namespace {

using ColumnIndex = std::shared_ptr<const std::unordered_map<std::string, std::size_t>>;

constexpr const char* kReleaseKeys = "SELECT pg_advisory_unlock_all()";

// Serializable writes read by key wherever an index allows: the serializable checks lock what a
// scan reads as the whole table, so every write of another company to it would count as a
// conflict, and a planner that knows a table small reads it whole.
constexpr const char* kKeyedReads = "SET LOCAL enable_seqscan = off";

// A key asked for by lockKeys, and how it is held.
struct KeyAsked {
  int64_t key;
  bool shared;
  // Its statement, with the key as the only parameter.
  std::string statement(const char* parameter) const {
    return std::string(shared ? "SELECT pg_advisory_lock_shared(" : "SELECT pg_advisory_lock(") +
           parameter + ")";
  }
};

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

// A row of a result, read in place: no value is copied out of what libpq received.
class ResultRow : public RowView {
 public:
  ResultRow(const PGresult* result, int row) : result_(result), row_(row) {}
  int64_t integerAt(std::size_t index) const override {
    auto column = static_cast<int>(index);
    if (PQgetisnull(result_, row_, column)) return 0;
    auto text = textAt(index);
    if (PQftype(result_, column) == kBool) return text == "t";
    int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
  }
  std::string_view textAt(std::size_t index) const override {
    auto column = static_cast<int>(index);
    return {PQgetvalue(result_, row_, column),
            static_cast<std::size_t>(PQgetlength(result_, row_, column))};
  }

 private:
  const PGresult* result_;
  int row_;
};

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

struct PgPrepared {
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
    if (auto kept = takeAhead(sql, params)) return rowsOf(*kept->shape, kept->result.get());
    auto& prepared = prepare(sql);
    return rowsOf(prepared, runOne({prepared, sql, params}).get());
  }

  void forEach(const std::string& sql, const Params& params,
               const std::function<void(const RowView&)>& each) override {
    auto kept = takeAhead(sql, params);
    auto result = kept ? std::move(kept->result) : runOne({prepare(sql), sql, params});
    for (int r = 0, n = PQntuples(result.get()); r < n; ++r) each(ResultRow(result.get(), r));
  }

  // A read already waiting, or already answered, is not asked twice.
  void readAhead(std::vector<Statement> statements) override {
    std::vector<Expected> reads;
    reads.reserve(statements.size());
    for (auto& s : statements) reads.push_back({std::move(s), false});
    runAhead(std::move(reads));
  }

  void runAhead(std::vector<Expected> statements) override {
    if (!inTransaction_) return;
    for (auto& [s, writes] : statements) {
      auto same = [&](const auto& a) { return a.sql == s.sql && a.params == s.params; };
      if (!writes && (std::any_of(ahead_.begin(), ahead_.end(), same) ||
                      std::any_of(kept_.begin(), kept_.end(), same)))
        continue;
      ahead_.push_back({&prepare(s.sql), std::move(s.sql), std::move(s.params), writes});
    }
  }

  // Those read ahead are answered as read; the others go in one round trip.
  std::vector<Rows> queryAll(const std::vector<Statement>& statements) override {
    std::vector<Rows> out(statements.size());
    std::vector<Borrowed> batch;
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < statements.size(); ++i) {
      const auto& s = statements[i];
      if (auto kept = takeAhead(s.sql, s.params)) {
        out[i] = rowsOf(*kept->shape, kept->result.get());
      } else {
        batch.push_back({prepare(s.sql), s.sql, s.params});
        asked.push_back(i);
      }
    }
    if (batch.size() == 1) {
      out[asked.front()] = rowsOf(batch.front().shape, runOne(batch.front()).get());
    } else if (!batch.empty()) {
      auto results = pipelined(batch);
      for (std::size_t i = 0; i < results.size(); ++i)
        out[asked[i]] = rowsOf(batch[i].shape, results[i].get());
    }
    return out;
  }

  int64_t execute(const std::string& sql, const Params& params) override {
    if (auto kept = takeExpectedWrite(sql, params)) return changedBy(kept->result.get());
    writeUnexpected();
    return changedBy(runOne({prepare(sql), sql, params}).get());
  }

  void executeAll(std::vector<Statement> statements) override {
    writeUnexpected();
    if (statements.size() < 2 && !somethingOwed())
      return Connection::executeAll(std::move(statements));
    std::vector<Borrowed> batch;
    batch.reserve(statements.size());
    for (const auto& s : statements) batch.push_back({prepare(s.sql), s.sql, s.params});
    pipelined(batch);
  }

  // Outside a transaction a statement runs at once: no rollback may drop it.
  // A setting of the transaction read ahead with the reads it is for (a plan mode) ran already,
  // before them: asking for it again keeps their rows.
  void executeLater(const std::string& sql, Params params) override {
    if (!inTransaction_) return Connection::executeLater(sql, std::move(params));
    if (takeAhead(sql, params)) return;
    writeUnexpected();
    later_.push_back({prepare(sql), sql, std::move(params)});
  }

  void executeScript(const std::string& script) override {
    writeUnexpected();
    sendLater();
    if (auto begin = std::exchange(pendingBegin_, nullptr)) {
      run(begin);
      if (serializable_) run(kKeyedReads);
    }
    run(script.c_str());
  }

  // Sent with the transaction's first statement, which takes its snapshot anyway: a round trip
  // less for every transaction.
  void begin(TxMode mode) override {
    reading_ = mode == TxMode::Read;
    serializable_ = mode == TxMode::Write;
    inTransaction_ = true;
    dropAhead();
    pendingBegin_ = mode == TxMode::Read   ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"
                    : mode == TxMode::Turn ? "BEGIN ISOLATION LEVEL REPEATABLE READ"
                                           : "BEGIN ISOLATION LEVEL SERIALIZABLE";
  }
  void commit() override {
    if (expectsWrites()) throw Mispredicted();
    inTransaction_ = false;
    dropAhead();
    if (later_.empty()) {
      if (std::exchange(pendingBegin_, nullptr)) return;  // nothing ran
      if (reading_) {
        sendWithoutWaiting("COMMIT");
        if (broken_) throw lost();
        return;
      }
    }
    // COMMIT of a transaction in which a statement failed answers ROLLBACK, not an error. Keys
    // held go with it (see unlockKeys).
    bool release = holdsKeys_ || !locks_.empty();
    auto result = later_.empty() && !release ? run("COMMIT")
                                             : std::move(pipelined({}, "COMMIT", release).back());
    if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
      throw std::runtime_error("transaction was rolled back after a failed statement");
  }
  void rollback() override {
    pendingBegin_ = nullptr;
    inTransaction_ = false;
    later_.clear();
    dropAhead();
    // Answers still owed: the last transaction ended with its COMMIT, and none began since.
    if (!owed_.empty()) return;
    auto status = PQtransactionStatus(conn_);
    if (status == PQTRANS_IDLE || status == PQTRANS_UNKNOWN) return;
    Result(PQexec(conn_, "ROLLBACK"));
  }
  Dialect dialect() const override { return Dialect::Postgres; }
  bool healthy() const override { return !broken_ && PQstatus(conn_) == CONNECTION_OK; }

  // In the order given (see Connection::lockKeys), each key once. Before a transaction the keys
  // are taken with its first statement, in the same round trip and ahead of its BEGIN, so the
  // wait or the refusal comes from that statement (whose transaction is then rolled back);
  // elsewhere, on their own before the next statement.
  void lockKeys(const std::vector<int64_t>& keys, const std::vector<int64_t>& shared) override {
    locks_.clear();
    auto ask = [&](int64_t key, bool isShared) {
      auto same = [&](const KeyAsked& k) { return k.key == key; };
      if (std::none_of(locks_.begin(), locks_.end(), same)) locks_.push_back({key, isShared});
    };
    for (auto key : shared) ask(key, true);
    for (auto key : keys) ask(key, false);
  }
  // A key that stayed held would stop its queue for good: a connection that cannot release
  // is never lent again, and closing it releases what it held. The release is sent without
  // waiting, like a read transaction's COMMIT: the next holder's wait ends as the server runs
  // it, and its answer is read with the connection's next statements. A write transaction's
  // COMMIT takes it along (see pipelined).
  void unlockKeys() override {
    locks_.clear();
    if (!holdsKeys_) return;
    holdsKeys_ = false;
    sendWithoutWaiting(kReleaseKeys);
  }

 private:
  PgPrepared& prepare(const std::string& sql) {
    if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
    collectOwed();
    auto name = "s" + std::to_string(statements_.size() + 1);
    check(Result(PQprepare(conn_, name.c_str(), numberedPlaceholders(sql).c_str(), 0, nullptr)),
          sql);
    return statements_.emplace(sql, PgPrepared{name, nullptr}).first->second;
  }

  Result execPrepared(const PgPrepared& prepared, const Params& params, const std::string& sql) {
    collectOwed();
    TextParams text(params);
    return check(Result(PQexecPrepared(conn_, prepared.name.c_str(), text.count(), text.values(),
                                       text.lengths(), nullptr, 0)),
                 sql);
  }

  // A statement of the caller's, with its prepared shape.
  struct Borrowed {
    PgPrepared& shape;
    const std::string& sql;
    const Params& params;
  };

  Result runOne(const Borrowed& statement) {
    if (!somethingOwed()) return execPrepared(statement.shape, statement.params, statement.sql);
    return std::move(pipelined({statement}).front());
  }

  // Sends the statements, after the keys lockKeys asked for, the BEGIN a transaction still owes
  // and the statements left for later, and then `last` (a command of our own, without
  // parameters), then reads their answers (after the answers still owed by statements sent
  // without waiting): one round trip for all. Answers the results of the statements and of
  // `last`. The first failure is thrown once the connection is out of pipeline mode again; the
  // server skips the statements after it. While a send waits for room, libpq reads what answers
  // have come, so long answers stall neither side.
  // With `release`, the keys held are released right behind `last`, before the server answers
  // anything: the next holder starts as soon as the server has committed, not once this side
  // has read that. Where a failure before it skips the release, the keys stay held until the
  // caller's rollback is followed by their release (see unlockKeys).
  std::vector<Result> pipelined(const std::vector<Borrowed>& callers, const char* last = nullptr,
                                bool release = false) {
    if (!locks_.empty() && !pendingBegin_) takeKeysNow();
    auto locks = std::exchange(locks_, {});
    const char* begin = std::exchange(pendingBegin_, nullptr);
    const char* setting = begin && serializable_ ? kKeyedReads : nullptr;
    auto owed = std::exchange(owed_, {});
    auto later = std::exchange(later_, {});
    auto ahead = std::exchange(ahead_, {});
    std::vector<Borrowed> statements;
    statements.reserve(later.size() + ahead.size() + callers.size());
    for (const auto& s : later) statements.push_back({s.shape, s.sql, s.params});
    for (const auto& s : ahead) statements.push_back({*s.shape, s.sql, s.params});
    for (const auto& s : callers) statements.push_back(s);
    std::vector<Result> results, owedResults;
    try {
      if (!PQenterPipelineMode(conn_)) throw lost();  // succeeds at once when still in it
      for (const auto& lock : locks) {
        auto text = std::to_string(lock.key);
        const char* value = text.c_str();
        if (!PQsendQueryParams(conn_, lock.statement("$1::bigint").c_str(), 1, nullptr, &value,
                               nullptr, nullptr, 0))
          throw lost();
        holdsKeys_ = true;  // released whatever the answer: some key may have been granted
      }
      // The keys' own implicit transaction ends before the BEGIN, which must come first in its.
      if (!locks.empty() && !PQpipelineSync(conn_)) throw lost();
      for (const char* command : {begin, setting})
        if (command && !PQsendQueryParams(conn_, command, 0, nullptr, nullptr, nullptr, nullptr, 0))
          throw lost();
      for (const auto& statement : statements) {
        TextParams text(statement.params);
        if (!PQsendQueryPrepared(conn_, statement.shape.name.c_str(), text.count(), text.values(),
                                 text.lengths(), nullptr, 0))
          throw lost();
      }
      if (last && !PQsendQueryParams(conn_, last, 0, nullptr, nullptr, nullptr, nullptr, 0))
        throw lost();
      if (release &&
          !PQsendQueryParams(conn_, kReleaseKeys, 0, nullptr, nullptr, nullptr, nullptr, 0))
        throw lost();
      if (!PQpipelineSync(conn_)) throw lost();
      for (std::size_t i = 0; i < owed.size(); ++i) owedResults.push_back(readOwedAnswer());
      for (std::size_t i = 0; i < locks.size(); ++i) {
        results.push_back(nextResult());
        if (Result(PQgetResult(conn_))) throw lost();
      }
      if (!locks.empty() && PQresultStatus(nextResult().get()) != PGRES_PIPELINE_SYNC) throw lost();
      auto count = locks.size() + (begin ? 1 : 0) + (setting ? 1 : 0) + statements.size() +
                   (last ? 1 : 0) + (release ? 1 : 0);
      for (std::size_t i = locks.size(); i < count; ++i) {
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
    if (release) {
      holdsKeys_ = PQresultStatus(results.back().get()) != PGRES_TUPLES_OK;
      results.pop_back();
    }
    for (std::size_t i = 0; i < owed.size(); ++i) check(std::move(owedResults[i]), owed[i]);
    auto answer = results.begin();
    for (std::size_t i = 0; i < locks.size(); ++i, ++answer) check(std::move(*answer), "lock");
    if (begin) check(std::move(*answer++), begin);
    if (setting) check(std::move(*answer++), setting);
    auto first = answer;
    for (const auto& statement : statements)
      *answer = check(std::move(*answer), statement.sql), ++answer;
    // COMMIT of a transaction in which a statement failed answers ROLLBACK: checked by commit().
    if (last && PQresultStatus(answer->get()) != PGRES_COMMAND_OK)
      *answer = check(std::move(*answer), last);
    auto answered = first + static_cast<std::ptrdiff_t>(later.size());
    for (auto& s : ahead)
      kept_.push_back(
          {std::move(s.sql), std::move(s.params), s.shape, std::move(*answered++), s.writes});
    results.erase(results.begin(), answered);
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
    collectOwed();
    return check(Result(PQexec(conn_, sql)), sql);
  }

  // Keys asked for where no transaction follows: taken on their own, so that no statement runs
  // without them.
  void takeKeysNow() {
    auto locks = std::exchange(locks_, {});
    holdsKeys_ = true;
    for (const auto& lock : locks) execute(lock.statement("?"), {lock.key});
  }

  bool somethingOwed() const {
    return !locks_.empty() || pendingBegin_ || !owed_.empty() || !later_.empty() || !ahead_.empty();
  }

  // The answer of this statement run ahead, once. A read still waiting to be sent is sent as the
  // caller's own; while writes wait with it, all that waits goes first, in its order.
  struct Kept;
  std::optional<Kept> takeAhead(const std::string& sql, const Params& params) {
    auto same = [&](const auto& s) { return s.sql == sql && s.params == params; };
    auto waiting = std::find_if(ahead_.begin(), ahead_.end(), same);
    if (waiting != ahead_.end() && std::any_of(ahead_.begin(), ahead_.end(), writing))
      pipelined({});
    else if (waiting != ahead_.end())
      std::erase_if(ahead_, same);
    auto it = std::find_if(kept_.begin(), kept_.end(), same);
    if (it == kept_.end()) return std::nullopt;
    auto kept = std::move(*it);
    if (kept.writes) {
      // Every write expected before it ran before it, as the transaction's own; what was read
      // before it read the state it changes.
      if (std::any_of(kept_.begin(), it, writing)) throw Mispredicted();
      kept_.erase(kept_.begin(), it + 1);
    } else {
      kept_.erase(it);
    }
    return kept;
  }

  // The answer of an expected write of this text and parameters, once (see takeAhead).
  std::optional<Kept> takeExpectedWrite(const std::string& sql, const Params& params) {
    auto same = [&](const auto& s) { return s.writes && s.sql == sql && s.params == params; };
    if (std::none_of(ahead_.begin(), ahead_.end(), same) &&
        std::none_of(kept_.begin(), kept_.end(), same))
      return std::nullopt;
    return takeAhead(sql, params);
  }

  static constexpr auto writing = [](const auto& s) { return s.writes; };

  bool expectsWrites() const {
    return std::any_of(ahead_.begin(), ahead_.end(), writing) ||
           std::any_of(kept_.begin(), kept_.end(), writing);
  }

  // A write the transaction was not expected to run: none may come before those it was.
  void writeUnexpected() {
    if (expectsWrites()) throw Mispredicted();
    dropAhead();
  }

  void dropAhead() {
    ahead_.clear();
    kept_.clear();
  }

  static int64_t changedBy(PGresult* result) {
    const char* changed = PQcmdTuples(result);
    return *changed ? std::strtoll(changed, nullptr, 10) : 0;
  }

  // A command of our own whose answer nobody waits for (a read transaction's COMMIT, the release
  // of the keys): it cannot fail but by a lost connection, and it changes nothing the caller
  // waits for. It is sent at once, and its answer is read with the answers of the connection's
  // next statements, in the same round trip (or before a statement that cannot go in a
  // pipeline). Until then the connection stays in pipeline mode. Never throws: a failed send
  // leaves the connection broken, never lent again.
  void sendWithoutWaiting(const char* command) {
    if (broken_) return;
    if (!PQenterPipelineMode(conn_) ||
        !PQsendQueryParams(conn_, command, 0, nullptr, nullptr, nullptr, nullptr, 0) ||
        !PQpipelineSync(conn_)) {
      broken_ = true;
      return;
    }
    owed_.push_back(command);
  }

  // The answer of a command sent by sendWithoutWaiting, then the end of its pipeline.
  Result readOwedAnswer() {
    auto result = nextResult();
    if (Result(PQgetResult(conn_))) throw lost();
    if (PQresultStatus(nextResult().get()) != PGRES_PIPELINE_SYNC) throw lost();
    return result;
  }

  // Runs the keys and statements left for later now, where nothing follows them.
  void sendLater() {
    if (!later_.empty() || !locks_.empty()) pipelined({});
  }

  void collectOwed() {
    if (owed_.empty()) return;
    auto owed = std::exchange(owed_, {});
    std::vector<Result> answers;
    try {
      for (std::size_t i = 0; i < owed.size(); ++i) answers.push_back(readOwedAnswer());
      if (!PQexitPipelineMode(conn_)) throw lost();
    } catch (...) {
      broken_ = true;
      throw;
    }
    for (std::size_t i = 0; i < owed.size(); ++i) check(std::move(answers[i]), owed[i]);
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

  static Rows rowsOf(PgPrepared& prepared, const PGresult* result) {
    if (!prepared.columns) prepared.columns = columnsOf(result);
    int n = PQntuples(result), width = PQnfields(result);
    Rows rows;
    rows.reserve(n);
    for (int r = 0; r < n; ++r) {
      std::vector<Value> values;
      values.reserve(width);
      for (int c = 0; c < width; ++c) values.push_back(valueAt(result, r, c));
      rows.emplace_back(prepared.columns, std::move(values));
    }
    return rows;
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
  std::unordered_map<std::string, PgPrepared> statements_;
  const char* pendingBegin_ = nullptr;  // begin() was called; no statement has run since
  bool reading_ = false;                // the transaction begun last is a read
  bool serializable_ = false;           // the transaction begun last is a serializable write
  bool inTransaction_ = false;          // begun, and neither committed nor rolled back
  std::vector<KeyAsked> locks_;         // see lockKeys
  std::vector<const char*> owed_;       // see sendWithoutWaiting
  struct Later {
    PgPrepared& shape;
    std::string sql;
    Params params;
  };
  std::vector<Later> later_;  // see executeLater
  struct Ahead {
    PgPrepared* shape;
    std::string sql;
    Params params;
    bool writes = false;
  };
  std::vector<Ahead> ahead_;  // see runAhead: not sent yet
  struct Kept {
    std::string sql;
    Params params;
    PgPrepared* shape;
    Result result;
    bool writes = false;
  };
  std::vector<Kept> kept_;  // see runAhead: answered, waiting for their statement, in order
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
