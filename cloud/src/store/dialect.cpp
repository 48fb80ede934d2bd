/*
 * Builds the SQL text whose spelling differs between SQLite and PostgreSQL, choosing by the
 * Dialect a caller passes or the Connection reports. upsert, insertIfAbsent and returning are
 * assembled on the shared insert prefix. Search conditions first strip control characters with
 * searchable, then either match the SQLite FTS5 index with a quoted phrase or fall back to
 * likeAnyColumn, which compares case-folded columns with an escaped LIKE pattern. The schema
 * builders return Sql pairs for migration steps, and foldSearchIndex's PostgreSQL text drops the
 * per-column indexes that createSearchIndex made, so it must run after it.
 */
#include "store/dialect.h"

#include <algorithm>

#include "core/text.h"

namespace pelor::store::sql {

// Wraps the term in % and backslash-escapes %, _ and the backslash itself, so 50%_off becomes
// %50\%\_off%.
std::string likeAnywhere(std::string_view term) {
  std::string out = "%";
  for (char c : term) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out + "%";
}

namespace {

// The separator goes in only once the output is non-empty, so an empty list gives an empty string,
// and an empty first part lets the next part in without a separator.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// Turns each name into a fresh std::string, formats it and joins the results, so each caller's
// lambda only decides the text of one item.
template <typename Each>
std::string each(const Names& names, std::string_view separator, Each&& format) {
  std::vector<std::string> parts;
  for (auto name : names) parts.push_back(format(std::string(name)));
  return joined(parts, separator);
}

std::string plainList(const Names& names) {
  return each(names, ", ", [](const std::string& n) { return n; });
}

// Shared prefix of upsert and insertIfAbsent, ending in "DO " for them to finish, with one ? per
// column so parameters bind in column order; table t, columns {a, b} and key {a} give INSERT INTO
// t (a, b) VALUES (?, ?) ON CONFLICT (a) DO .
std::string insert(std::string_view table, const Names& columns, const Names& key) {
  return "INSERT INTO " + std::string(table) + " (" + plainList(columns) + ") VALUES (" +
         each(columns, ", ", [](const std::string&) { return std::string("?"); }) +
         ") ON CONFLICT (" + plainList(key) + ") DO ";
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): é is two bytes but counts 1,
// so the three-character trigram threshold is judged in characters, not bytes.
std::size_t codePoints(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// An FTS5 string: the whole term as one phrase, so its punctuation is never query syntax.
std::string ftsPhrase(std::string_view term) {
  // Inside the FTS5 string a double quote is written twice: ab"c becomes "ab""c".
  std::string out = "\"";
  for (char c : term) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The lower-cased copy of a search column (PostgreSQL).
std::string folded(const std::string& column) { return column + "_lower"; }

// Each column LIKE the term anywhere, both sides with their case folded: on PostgreSQL by
// lower(), or the stored folded copy where `folded` names one; on SQLite by fold_case().
Condition likeAnyColumn(Dialect dialect, const std::vector<std::string>& columns,
                        std::string_view term) {
  Condition condition;
  std::vector<std::string> parts;
  // Each column binds its own copy of the pattern, so params holds one entry per column in column
  // order, matching the ? marks.
  for (const auto& column : columns) {
    if (dialect == Dialect::Postgres) {
      // The database lower-cases the pattern here; the column side arrives already lowered from
      // the caller, as lower(col) or a folded copy.
      parts.push_back(column + " LIKE lower(?) ESCAPE '\\'");
      condition.params.emplace_back(likeAnywhere(term));
    } else {
      // Both sides are folded here: the column by the connection's fold_case function, the pattern
      // by text::foldCase in this process before it is bound.
      parts.push_back(std::string(kFoldCaseFunction) + "(" + column + ") LIKE ? ESCAPE '\\'");
      condition.params.emplace_back(likeAnywhere(text::foldCase(term)));
    }
  }
  // Parenthesised so the OR stays one term when the caller ANDs it into a WHERE clause.
  condition.sql = "(" + joined(parts, " OR ") + ")";
  return condition;
}

}  // namespace

std::string upsert(std::string_view table, const Names& columns, const Names& key) {
  // Key columns are left out of SET: columns {device_id, scene, code, expires} with key
  // {device_id, scene} end in UPDATE SET code = excluded.code, expires = excluded.expires.
  Names rest;
  for (auto c : columns)
    if (std::find(key.begin(), key.end(), c) == key.end()) rest.push_back(c);
  // With every column in the key there is nothing to set, so the statement ends in DO NOTHING
  // instead of an empty SET list.
  if (rest.empty()) return insertIfAbsent(table, columns, key);
  return insert(table, columns, key) + "UPDATE SET " +
         each(rest, ", ", [](const std::string& n) { return n + " = excluded." + n; });
}

std::string insertIfAbsent(std::string_view table, const Names& columns, const Names& key) {
  return insert(table, columns, key) + "NOTHING";
}

std::string returning(std::string_view statement, const Names& columns) {
  return std::string(statement) + " RETURNING " + plainList(columns);
}

Sql createSearchIndex(const SearchIndex& index) {
  const auto name = index.name();
  const auto& t = index.table;
  auto cols = joined(index.columns, ", ");
  auto prefixed = [&](std::string_view prefix) {
    std::vector<std::string> parts;
    for (const auto& c : index.columns) parts.push_back(std::string(prefix) + c);
    return joined(parts, ", ");
  };
  // External-content FTS5 follows the table's rowid through triggers, so the text is stored once.
  auto add = "INSERT INTO " + name + " (rowid, " + cols + ") VALUES (new.rowid, " +
             prefixed("new.") + ");";
  // The FTS5 'delete' command is given the row's old column values from old.*, so the index can
  // remove exactly the tokens that row contributed.
  auto remove = "INSERT INTO " + name + " (" + name + ", rowid, " + cols +
                ") VALUES ('delete', old.rowid, " + prefixed("old.") + ");";
  Sql out;
  // The update trigger runs the delete command before the insert, so the old text leaves the index
  // before the new text enters.
  out.sqlite = "CREATE VIRTUAL TABLE " + name + " USING fts5(" + cols + ", content='" + t +
               "', content_rowid='rowid', tokenize='trigram');\n" + "CREATE TRIGGER " + name +
               "_insert AFTER INSERT ON " + t + " BEGIN " + add + " END;\n" + "CREATE TRIGGER " +
               name + "_delete AFTER DELETE ON " + t + " BEGIN " + remove + " END;\n" +
               "CREATE TRIGGER " + name + "_update AFTER UPDATE ON " + t + " BEGIN " + remove +
               " " + add + " END;\n" + "INSERT INTO " + name + " (" + name +
               ") VALUES ('rebuild');\n";
  // PostgreSQL gets one trigram GIN index per column, named <table>_search_<column>;
  // foldSearchIndex later drops these by that same name.
  out.postgres = "CREATE EXTENSION IF NOT EXISTS pg_trgm;\n";
  for (const auto& c : index.columns)
    out.postgres +=
        "CREATE INDEX " + name + "_" + c + " ON " + t + " USING gin (" + c + " gin_trgm_ops);\n";
  return out;
}

Sql foldSearchIndex(const SearchIndex& index) {
  Sql out;
  // The SQLite part stays empty. For each column: add the generated lower() copy, drop the index
  // built on the raw column and index the copy instead; the plain DROP INDEX fails unless
  // createSearchIndex's text has already run.
  for (const auto& c : index.columns) {
    auto copy = folded(c);
    out.postgres += "ALTER TABLE " + index.table + " ADD COLUMN " + copy +
                    " TEXT GENERATED ALWAYS AS (lower(" + c + ")) STORED;\n" + "DROP INDEX " +
                    index.name() + "_" + c + ";\n" + "CREATE INDEX " + index.name() + "_" + copy +
                    " ON " + index.table + " USING gin (" + copy + " gin_trgm_ops);\n";
  }
  return out;
}

namespace {
// The trigram index answers terms of three characters or more; shorter ones scan.
bool servedByIndex(Dialect dialect, std::string_view term) {
  // PostgreSQL never takes the index path here: its searches always use LIKE. On SQLite, ab (2
  // characters) scans with LIKE, while abc goes to FTS5.
  return dialect == Dialect::Sqlite && codePoints(term) >= 3;
}
}  // namespace

void mergeSearchIndex(Connection& conn, const SearchIndex& index) {
  // Only SQLite has an FTS5 index to merge; its 'optimize' command merges the segments into one.
  if (conn.dialect() != Dialect::Sqlite) return;
  const auto name = index.name();
  conn.execute("INSERT INTO " + name + " (" + name + ") VALUES ('optimize')");
}

void preferSortedGroups(Connection& conn) {
  // SET LOCAL lasts until the current transaction ends, so the call only has effect inside one.
  if (conn.dialect() == Dialect::Postgres) conn.execute("SET LOCAL enable_hashagg = off");
}

void planForTheirValues(Connection& conn) {
  if (conn.dialect() == Dialect::Postgres)
    conn.executeLater("SET LOCAL plan_cache_mode = force_custom_plan", {});
}

Statement planOnceStatement() { return {"SET LOCAL plan_cache_mode = force_generic_plan", {}}; }

void planOnce(Connection& conn) {
  if (conn.dialect() == Dialect::Postgres) {
    // The same Statement that planOnceStatement hands to callers reading ahead, so both paths send
    // identical text.
    auto set = planOnceStatement();
    conn.executeLater(set.sql, std::move(set.params));
  }
}

std::string indexedBy(Dialect dialect, std::string_view index) {
  // The leading space lets the result follow a table name directly; the empty string on PostgreSQL
  // leaves the query unchanged.
  return dialect == Dialect::Sqlite ? " INDEXED BY " + std::string(index) : "";
}

namespace {
// The term without control characters: no stored name holds them, and FTS5 refuses a NUL in a
// phrase as a syntax error.
std::string searchable(std::string_view term) {
  std::string out;
  out.reserve(term.size());
  for (char c : term)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}
}  // namespace

Condition containsText(Dialect dialect, const std::vector<std::string>& columns,
                       std::string_view sent) {
  auto term = searchable(sent);
  // A term made only of control characters counts as empty; 1 = 1 with no parameters still ANDs
  // into a WHERE clause and matches every row.
  if (term.empty()) return {"1 = 1", {}};
  std::vector<std::string> compared;
  // PostgreSQL lowers each column here while likeAnyColumn lowers the pattern; on SQLite
  // likeAnyColumn wraps the bare column in fold_case.
  for (const auto& column : columns)
    compared.push_back(dialect == Dialect::Postgres ? "lower(" + column + ")" : column);
  return likeAnyColumn(dialect, compared, term);
}

Condition contains(Dialect dialect, const SearchIndex& index, std::string_view alias,
                   std::string_view sent) {
  auto term = searchable(sent);
  if (term.empty()) return {"1 = 1", {}};
  // Every PostgreSQL search lands here, as do SQLite terms under three characters.
  if (!servedByIndex(dialect, term)) {
    // PostgreSQL compares the stored lower-cased copies its trigram indexes are built on.
    std::vector<std::string> columns;
    for (const auto& column : index.columns)
      columns.push_back(std::string(alias) + "." +
                        (dialect == Dialect::Postgres ? folded(column) : column));
    return likeAnyColumn(dialect, columns, term);
  }
  // The FTS5 subquery yields the rowids of matching rows, which are the table's own rowids because
  // the index is external-content on rowid; its one parameter is the quoted phrase.
  return {std::string(alias) + ".rowid IN (SELECT rowid FROM " + index.name() + " WHERE " +
              index.name() + " MATCH ?)",
          {ftsPhrase(term)}};
}

SearchSource searchFrom(Dialect dialect, const SearchIndex& index, std::string_view alias,
                        std::string_view sent) {
  auto term = searchable(sent);
  auto table = index.table + " " + std::string(alias);
  // For an empty term the plain table comes back with an empty condition, so appending
  // condition.sql adds nothing.
  if (term.empty()) return {table, {}};
  if (!servedByIndex(dialect, term)) {
    // contains filters the term again, which leaves it unchanged, and takes its LIKE path because
    // servedByIndex has already said no.
    auto like = contains(dialect, index, alias, term);
    return {table, {" AND " + like.sql, std::move(like.params)}};
  }
  const auto name = index.name();
  // The index table comes first so that CROSS JOIN keeps it the outer loop; indexLeads tells
  // callers that the FTS5 table is in the FROM.
  return {
      name + " CROSS JOIN " + table + " ON " + std::string(alias) + ".rowid = " + name + ".rowid",
      {" AND " + name + " MATCH ?", {ftsPhrase(term)}},
      true};
}

Condition jsonArrayHasAny(Dialect dialect, std::string_view column, std::string_view key,
                          const std::vector<std::string>& values) {
  std::string marks;
  Params params;
  for (const auto& v : values) {
    // One ? per value, bound in the order of values.
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(v);
  }
  const std::string c(column), k(key);
  // jsonb_array_elements_text rejects a non-array, so a missing key or a scalar is swapped for an
  // empty array and matches nothing.
  if (dialect == Dialect::Postgres)
    return {"EXISTS (SELECT 1 FROM jsonb_array_elements_text(CASE WHEN jsonb_typeof(" + c +
                "::jsonb -> '" + k + "') = 'array' THEN " + c + "::jsonb -> '" + k +
                "' ELSE '[]'::jsonb END) AS e(value) WHERE e.value IN (" + marks + "))",
            std::move(params)};
  // On SQLite json_each walks the value at $.key, and e.type = 'text' keeps only string elements.
  return {"EXISTS (SELECT 1 FROM json_each(" + c + ", '$." + k +
              "') AS e WHERE e.type = 'text' "
              "AND e.value IN (" +
              marks + "))",
          std::move(params)};
}

}  // namespace pelor::store::sql
