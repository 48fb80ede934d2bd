#pragma once
// The schema's history, one list of steps for both databases.
#include "store/database.h"
#include "store/dialect.h"

namespace pelor::store {

// Search indexes the schema creates, named here for the queries that use them.
inline const sql::SearchIndex kGoodsSearch{"goods", {"search_text"}};
inline const sql::SearchIndex kStoreSearch{"store", {"search_text"}};
inline const sql::SearchIndex kSupplierSearch{"supplier", {"search_text"}};

// Brings the schema to the newest version; each step runs once, in order, in a transaction.
// Servers starting together on one PostgreSQL database take turns.
void migrate(Database& db);
// The newest schema version this program knows.
int latestSchemaVersion();
// The version a database is at (0 when new).
int schemaVersion(Connection& conn);

}  // namespace pelor::store
