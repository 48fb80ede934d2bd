/*
 * Connection's fallback behaviour for stores without driver batching: forEach, queryOne,
 * executeAll and queryAll all loop over query() or execute(), one statement at a time. Also here:
 * the Value conversions behind Row's accessors, a RowView over an already-read Row, the lock-key
 * hash, and the retry pause.
 */
#include "store/database.h"

#include <chrono>
#include <deque>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>

namespace pelor::store {
namespace {

// NULL answers "". An integer is written in decimal.
std::string textOf(const Value& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  return {};
}

int64_t integerOf(const Value& v) {
  if (auto i = std::get_if<int64_t>(&v)) return *i;
  // std::stoll throws on text that is not an integer or does not fit in int64_t.
  if (auto s = std::get_if<std::string>(&v)) return std::stoll(*s);
  return 0;
}

// A materialised row seen through RowView; integers read as text are kept until it goes.
class RowOfRows : public RowView {
 public:
  explicit RowOfRows(const Row& row) : row_(row) {}
  int64_t integerAt(std::size_t index) const override { return row_.integerAt(index); }
  std::string_view textAt(std::size_t index) const override {
    const auto& v = row_.valueAt(index);
    if (auto s = std::get_if<std::string>(&v)) return *s;
    // A deque never moves its elements when it grows, so each returned view stays valid while this
    // RowView lives.
    if (auto i = std::get_if<int64_t>(&v)) return converted_.emplace_back(std::to_string(*i));
    return {};
  }

 private:
  const Row& row_;
  mutable std::deque<std::string> converted_;
};

}  // namespace

const Value& Row::at(const std::string& column) const {
  auto it = columns_->find(column);
  // An unknown column name throws rather than reading as NULL.
  if (it == columns_->end()) throw std::logic_error("no column " + column);
  return values_[it->second];
}

std::string Row::text(const std::string& column) const { return textOf(at(column)); }

int64_t Row::integer(const std::string& column) const { return integerOf(at(column)); }

int64_t Row::integerAt(std::size_t index) const { return integerOf(values_.at(index)); }

std::string Row::takeText(std::size_t index) {
  auto& v = values_.at(index);
  // Moving the text out leaves "" behind, so a later read of this column answers "".
  if (auto s = std::get_if<std::string>(&v)) return std::exchange(*s, {});
  return textOf(v);
}

bool Row::isNull(const std::string& column) const {
  return std::holds_alternative<std::nullptr_t>(at(column));
}

void Connection::forEach(const std::string& sql, const Params& params,
                         const std::function<void(const RowView&)>& each) {
  // The whole result is read first. Each view lives only for its one call to `each`.
  for (const auto& row : query(sql, params)) each(RowOfRows(row));
}

std::optional<Row> Connection::queryOne(const std::string& sql, const Params& params) {
  auto rows = query(sql, params);
  if (rows.empty()) return std::nullopt;
  // Any rows after the first are dropped.
  return std::move(rows.front());
}

void Connection::executeAll(std::vector<Statement> statements) {
  // A throwing execute() ends the loop, so the later statements never run.
  for (const auto& statement : statements) execute(statement.sql, statement.params);
}

std::vector<Rows> Connection::queryAll(const std::vector<Statement>& statements) {
  std::vector<Rows> out;
  out.reserve(statements.size());
  for (const auto& statement : statements) out.push_back(query(statement.sql, statement.params));
  return out;
}

int64_t lockKey(std::string_view name) {
  // FNV-1a: fixed by its definition, unlike std::hash.
  uint64_t hash = 14695981039346656037ull;
  // Unsigned arithmetic wraps mod 2^64. The cast keeps the bits.
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  return static_cast<int64_t>(hash);
}

void pauseBeforeRetry(int attempt) {
  // Seeded once per thread, so threads need no lock.
  thread_local std::minstd_rand random(std::random_device{}());
  // Attempt 1 waits 1–2 ms and attempt 3 waits 1–18 ms. Attempts 1–9 add up to at most 570 ms.
  std::uniform_int_distribution<int> jitter(1, 2 * attempt * attempt);
  std::this_thread::sleep_for(std::chrono::milliseconds(jitter(random)));
}

}  // namespace pelor::store
