#pragma once
// The few SQL expressions that differ between SQLite and PostgreSQL, built here so no handler
// writes dialect SQL of its own. Everything else is written once, in the common subset (see
// store/database.h).
//
// Upsert and RETURNING read the same on both today; taking them from here keeps it that way.
//   conn.execute(sql::upsert("captcha", {"device_id", "scene", "code", "expires"},
//                            {"device_id", "scene"}), {device, scene, code, expires});
//   auto id = conn.queryOne(sql::returning("INSERT INTO t (a) VALUES (?)", {"_id"}), {a});
//
// Substring search ("contains", case-insensitive) over a few text columns of one table:
// FTS5 with the trigram tokenizer on SQLite, pg_trgm GIN indexes on PostgreSQL. Declare the
// index once, create and fold it in a migration step, and ask for the condition when querying:
//   const sql::SearchIndex kGoodsSearch{"goods", {"name", "code"}};
//   migration step:  sql::createSearchIndex(kGoodsSearch), sql::foldSearchIndex(kGoodsSearch)
//   query:           auto hit = sql::contains(conn.dialect(), kGoodsSearch, "g", term);
//                    params.insert(params.end(), hit.params.begin(), hit.params.end());
//                    "SELECT ... FROM goods g WHERE g.company_id = ? AND " + hit.sql
// The indexed table must be an ordinary rowid table on SQLite (no WITHOUT ROWID).
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"

namespace pelor::store {

// A piece of schema: the same text for both databases, or each dialect's text side by side.
struct Sql {
  std::string sqlite;
  std::string postgres;
  static Sql both(std::string text) { return {text, text}; }
  const std::string& in(Dialect d) const { return d == Dialect::Sqlite ? sqlite : postgres; }
};

namespace sql {

using Names = std::vector<std::string_view>;

// A LIKE pattern finding `term` anywhere, its own wildcards taken literally; use with ESCAPE '\'.
std::string likeAnywhere(std::string_view term);

// INSERT INTO table (columns) VALUES (?, ...) ON CONFLICT (key) DO UPDATE SET every non-key
// column to the new value (DO NOTHING when all columns are key). Parameters in column order.
std::string upsert(std::string_view table, const Names& columns, const Names& key);
// INSERT ... ON CONFLICT (key) DO NOTHING: the row is added unless one with its key exists.
std::string insertIfAbsent(std::string_view table, const Names& columns, const Names& key);
// `statement` answering the given columns of the rows it wrote (use with query/queryOne).
std::string returning(std::string_view statement, const Names& columns);

struct SearchIndex {
  std::string table;
  std::vector<std::string> columns;
  std::string name() const { return table + "_search"; }
};

// The schema for a search index, for a migration step (also fills it from existing rows).
Sql createSearchIndex(const SearchIndex& index);
// Its second half, for the same or a later step: on PostgreSQL each column gets a stored
// lower-cased copy that carries the trigram index, so a search compares it with LIKE instead of
// lower-casing every hit again for ILIKE (the same rows: ILIKE is LIKE over both sides
// lower-cased). SQLite's index already ignores case.
Sql foldSearchIndex(const SearchIndex& index);

// After a bulk write (an import): SQLite's index of the table then holds one segment per
// transaction that wrote it, and a search reads every segment; this merges them into one.
// PostgreSQL's trigram indexes need nothing.
void mergeSearchIndex(Connection& conn, const SearchIndex& index);

// A condition with its parameters, to be ANDed into a WHERE clause.
struct Condition {
  std::string sql;
  Params params;
  // Appends " AND sql" to `where` and the parameters to `to`.
  void andInto(std::string& where, Params& to) const {
    where += " AND " + sql;
    to.insert(to.end(), params.begin(), params.end());
  }
};

// The SQL function every SQLite connection has for folding case as PostgreSQL's lower() does.
inline constexpr const char* kFoldCaseFunction = "fold_case";

// Rows where any of `columns` (as the query names them, "o.remark") contains `term`, ignoring
// case alike on both stores: the rule of every keyword filter without a search index. `term`
// is matched literally (no wildcards); an empty term matches all.
Condition containsText(Dialect dialect, const std::vector<std::string>& columns,
                       std::string_view term);
// Rows of `alias` (the indexed table as named in the query) where any indexed column contains
// `term`, ignoring case. `term` is matched literally (no wildcards); an empty term matches all.
Condition contains(Dialect dialect, const SearchIndex& index, std::string_view alias,
                   std::string_view term);

// The same search as the source of a list query: `from` names the indexed table as `alias`
// (after FROM), `condition` is " AND …" for its WHERE (empty for an empty term). Where the
// index serves the term on SQLite, the index leads the join (CROSS JOIN keeps it the outer
// loop): the planner then never walks a large company through another index, whatever its
// statistics say.
//   auto hit = sql::searchFrom(dialect, kGoodsSearch, "g", term);
//   "SELECT g._id FROM " + hit.from + " WHERE g.company_id = ?" + hit.condition.sql
struct SearchSource {
  std::string from;
  Condition condition;
  bool indexLeads = false;  // `from` joins the index as the outer loop
};
SearchSource searchFrom(Dialect dialect, const SearchIndex& index, std::string_view alias,
                        std::string_view term);

// For the rest of the transaction grouped reads sort rather than hash (PostgreSQL; SQLite
// groups in index order anyway). PostgreSQL's estimate misses what hashing thousands of groups
// of BIGINT sums costs, a state allocated per group and sum: about twice the time of sorting.
void preferSortedGroups(Connection& conn);

// For the rest of the transaction statements are planned for the values they run with
// (PostgreSQL), sent with the next statement. After five runs a prepared statement may keep a
// plan made without its values, which reckons a period holds a two-hundredth of the table: a
// year of orders was read through the key's index, row by row, in twice the time of a scan.
void planForTheirValues(Connection& conn);

// For the rest of the transaction a prepared statement keeps the one plan made without its values
// (PostgreSQL), sent with the next statement: for reads whose plan follows from their shape (keys,
// equalities, ranges, a page in index order), planning every run cost more than running it.
void planOnce(Connection& conn);
// What planOnce sends on PostgreSQL, for reads sent ahead of the call that asks for it
// (Connection::readAhead): sent among them, it counts as run when planOnce asks for it.
Statement planOnceStatement();

// " INDEXED BY index" on SQLite, after a table name, for a read whose narrow filter the planner
// would pass over: without statistics it takes a primary-key range bounded on both sides over
// any index. Nothing on PostgreSQL, whose statistics choose.
std::string indexedBy(Dialect dialect, std::string_view index);

// Rows whose JSON text `column` holds under `key` an array with any of `values` (texts).
Condition jsonArrayHasAny(Dialect dialect, std::string_view column, std::string_view key,
                          const std::vector<std::string>& values);

}  // namespace sql
}  // namespace pelor::store
