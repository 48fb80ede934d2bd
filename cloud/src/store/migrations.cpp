/*
 * Runs the schema's history. inOrder merges each area's steps and checks that their versions count
 * up from 1, and migrate applies each step above the database's version in its own write
 * transaction. schemaVersion and setVersion read and write the version where each database keeps
 * it. On PostgreSQL, migrate first creates the one-row version table, then takes the same
 * transaction-scoped advisory lock in every transaction, so servers migrating together apply each
 * step once.
 */
#include "store/migrations.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

namespace pelor::store {
namespace {

// The version lives where each database keeps such things: SQLite's header, a table on PostgreSQL.
void setVersion(Connection& conn, int version) {
  if (conn.dialect() == Dialect::Sqlite)
    conn.executeScript("PRAGMA user_version = " + std::to_string(version));
  else
    conn.execute("UPDATE schema_version SET version = ?", {int64_t{version}});
}

}  // namespace

std::vector<Step> inOrder(std::vector<std::vector<Step>> areas) {
  std::vector<Step> all;
  for (auto& steps : areas) std::ranges::move(steps, std::back_inserter(all));
  std::ranges::stable_sort(all, {}, &Step::version);
  // Versions 1, 2, 2 fail at the third ("schema version 2 is taken twice"); versions 1, 3 fail at
  // the second ("schema version 3 stands where 2 is due").
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].version == static_cast<int>(i) + 1) continue;
    auto found = "schema version " + std::to_string(all[i].version);
    throw std::logic_error(i > 0 && all[i].version == all[i - 1].version
                               ? found + " is taken twice"
                               : found + " stands where " + std::to_string(i + 1) + " is due");
  }
  return all;
}

int schemaVersion(Connection& conn) {
  if (conn.dialect() == Dialect::Sqlite)
    return static_cast<int>(conn.queryOne("PRAGMA user_version")->integer("user_version"));
  auto row = conn.queryOne("SELECT version FROM schema_version");
  return row ? static_cast<int>(row->integer("version")) : 0;
}

void migrate(Database& db, const std::vector<Step>& steps, int upTo) {
  auto conn = db.acquire();
  if (db.dialect() == Dialect::Postgres) {
    // Servers starting together: the lock makes the second wait and then find nothing to do.
    inTransaction(*conn, Connection::TxMode::Write, [&] {
      conn->executeScript(
          "SELECT pg_advisory_xact_lock(7240);"
          "CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL);"
          "INSERT INTO schema_version SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version)");
    });
  }
  for (const auto& step : steps) {
    if (step.version > upTo) break;
    inTransaction(*conn, Connection::TxMode::Write, [&] {
      // The transaction-scoped lock ends with each transaction, so it is taken again in each one,
      // and the version is reread under it: a step another server has just applied is skipped.
      if (db.dialect() == Dialect::Postgres)
        conn->executeScript("SELECT pg_advisory_xact_lock(7240)");
      if (schemaVersion(*conn) >= step.version) return;
      for (const auto& part : step.parts) conn->executeScript(part.in(db.dialect()));
      setVersion(*conn, step.version);
    });
  }
}

}  // namespace pelor::store
