#pragma once
// Steps of the schema's history and the loop that runs them, for both databases. The areas
// own their steps; app/schema.cpp puts them in one order.
#include <limits>
#include <vector>

#include "store/database.h"
#include "store/dialect.h"

namespace pelor::store {

// One step of the schema's history. Write each part once where both databases accept the text
// (BIGINT, TEXT, JSONB, ON CONFLICT ...) and give each dialect's text side by side where they
// differ (Sql{.sqlite = ..., .postgres = ...}); search indexes come from sql::createSearchIndex
// and sql::foldSearchIndex.
// Per-company tables carry company_id first in their primary and unique keys.
struct Step {
  int version;
  std::vector<Sql> parts;
};

// The steps of every area in one list by version. Throws std::logic_error unless the versions
// run 1, 2, 3 ... without a gap or a repeat: a version taken twice, or one below a version
// databases already have, would never run there.
std::vector<Step> inOrder(std::vector<std::vector<Step>> areas);

// Brings the schema to the last of `steps` (or to `upTo` when older: tests fill an older
// schema to see a step carry its rows over); each step runs once, in order, in a transaction.
// Servers starting together on one PostgreSQL database take turns.
void migrate(Database& db, const std::vector<Step>& steps,
             int upTo = std::numeric_limits<int>::max());
// The version a database is at (0 when new).
int schemaVersion(Connection& conn);

}  // namespace pelor::store
