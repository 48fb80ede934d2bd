#include "store/bulk.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <stdexcept>

namespace pelor::store::bulk {
namespace {

constexpr std::array<std::size_t, 5> kSizes = {256, 64, 16, 4, 1};

// The smallest fixed size holding n (n ≤ the largest).
std::size_t sizeHolding(std::size_t n) {
  for (auto it = kSizes.rbegin(); it != kSizes.rend(); ++it)
    if (*it >= n) return *it;
  return kSizes.front();
}

// The largest fixed size not above n (n ≥ 1).
std::size_t sizeWithin(std::size_t n) {
  for (auto size : kSizes)
    if (size <= n) return size;
  return 1;
}

std::string marks(std::size_t n) {
  std::string out;
  out.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

std::string nameList(const sql::Names& names) {
  std::string out;
  for (auto name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Runs `head + "(…), (…)" + tail` over the rows in pieces of the fixed sizes, sent together,
// or left for later.
void insertRows(Connection& conn, const std::string& head, std::size_t columns,
                std::vector<Params>& rows, const std::string& tail, bool later = false) {
  auto row = "(" + marks(columns) + ")";
  std::vector<Statement> pieces;
  for (std::size_t at = 0; at < rows.size();) {
    auto size = sizeWithin(rows.size() - at);
    Params params;
    params.reserve(size * columns);
    std::string values;
    for (std::size_t i = at; i < at + size; ++i) {
      if (rows[i].size() != columns) throw std::logic_error("bulk insert: row of the wrong width");
      params.insert(params.end(), std::make_move_iterator(rows[i].begin()),
                    std::make_move_iterator(rows[i].end()));
      values += (i == at ? "" : ", ") + row;
    }
    pieces.push_back({head + values + tail, std::move(params)});
    at += size;
  }
  if (!later) return conn.executeAll(std::move(pieces));
  for (auto& piece : pieces) conn.executeLater(piece.sql, std::move(piece.params));
}

// On SQLite a multi-row INSERT that could abort halfway keeps a statement journal: a copy of
// every page it touches, so that the statement alone can be undone. A failed statement always
// ends its transaction here (as on PostgreSQL, where it cannot go on), so FAIL, which keeps the
// rows before the failure, spares that copy.
std::string insertHead(Connection& conn, std::string_view table, const sql::Names& columns) {
  return std::string(conn.dialect() == Dialect::Sqlite ? "INSERT OR FAIL INTO " : "INSERT INTO ") +
         std::string(table) + " (" + nameList(columns) + ") VALUES ";
}

}  // namespace

namespace {

// PostgreSQL's text form of a TEXT[] holding `keys`: one parameter for the whole list.
std::string textArray(const std::vector<std::string>& keys) {
  std::string out = "{";
  for (const auto& key : keys) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char c : key) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

}  // namespace

namespace {

// `head IN (…) tail` over the keys, with their values: on PostgreSQL one statement taking the
// keys as one array (a statement of one shape, planned once, where a long IN list is planned
// again on every call); elsewhere pieces of fixed sizes.
std::vector<Statement> keyStatements(Connection& conn, const std::string& head,
                                     const Params& params, std::vector<std::string> keys,
                                     const std::string& tail, const Params& tailParams) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys.empty()) return {};
  if (conn.dialect() == Dialect::Postgres) {
    Params all = params;
    all.push_back(textArray(keys));
    all.insert(all.end(), tailParams.begin(), tailParams.end());
    return {{head + " = ANY(CAST(? AS TEXT[]))" + tail, std::move(all)}};
  }
  std::vector<Statement> pieces;
  for (std::size_t at = 0; at < keys.size();) {
    auto n = std::min(kSizes.front(), keys.size() - at);
    auto size = sizeHolding(n);
    Params all = params;
    all.insert(all.end(), keys.begin() + static_cast<std::ptrdiff_t>(at),
               keys.begin() + static_cast<std::ptrdiff_t>(at + n));
    // The last key fills the list up to its fixed size; a repeat in an IN list changes nothing.
    all.insert(all.end(), size - n, Value(keys[at + n - 1]));
    all.insert(all.end(), tailParams.begin(), tailParams.end());
    pieces.push_back({head + " IN (" + marks(size) + ")" + tail, std::move(all)});
    at += n;
  }
  return pieces;
}

}  // namespace

Rows queryIn(Connection& conn, const std::string& head, const Params& params,
             std::vector<std::string> keys, const std::string& tail, const Params& tailParams) {
  auto statements = keyStatements(conn, head, params, std::move(keys), tail, tailParams);
  if (statements.size() == 1) return conn.query(statements[0].sql, statements[0].params);
  Rows out;
  for (auto& rows : conn.queryAll(statements))
    out.insert(out.end(), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  return out;
}

void forEachIn(Connection& conn, const std::string& head, const Params& params,
               std::vector<std::string> keys, const std::string& tail,
               const std::function<void(const RowView&)>& each) {
  for (const auto& statement : keyStatements(conn, head, params, std::move(keys), tail, {}))
    conn.forEach(statement.sql, statement.params, each);
}

void insert(Connection& conn, std::string_view table, const sql::Names& columns,
            std::vector<Params> rows) {
  insertRows(conn, insertHead(conn, table, columns), columns.size(), rows, "");
}

void insertLater(Connection& conn, std::string_view table, const sql::Names& columns,
                 std::vector<Params> rows) {
  insertRows(conn, insertHead(conn, table, columns), columns.size(), rows, "", true);
}

void upsert(Connection& conn, std::string_view table, const sql::Names& columns,
            const sql::Names& key, const sql::Names& updated, std::vector<Params> rows) {
  std::string set;
  for (auto c : updated)
    set += (set.empty() ? "" : ", ") + std::string(c) + " = excluded." + std::string(c);
  auto tail = " ON CONFLICT (" + nameList(key) + ") DO " +
              (set.empty() ? std::string("NOTHING") : "UPDATE SET " + set);
  insertRows(conn, insertHead(conn, table, columns), columns.size(), rows, tail);
}

void accumulate(Connection& conn, std::string_view table, const sql::Names& columns,
                const sql::Names& key, const sql::Names& added, std::vector<Params> rows) {
  std::string set;
  for (auto c : added) {
    std::string name(c);
    set += (set.empty() ? "" : ", ") + name + " = " + std::string(table) + "." + name +
           " + excluded." + name;
  }
  auto tail = " ON CONFLICT (" + nameList(key) + ") DO UPDATE SET " + set;
  insertRows(conn, insertHead(conn, table, columns), columns.size(), rows, tail);
}

}  // namespace pelor::store::bulk
