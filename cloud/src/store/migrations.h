#pragma once
// The schema's history, one list of steps for both databases.
#include "store/database.h"
#include "store/dialect.h"

namespace pelor::store {

// Search indexes the schema creates, named here for the queries that use them.
inline const sql::SearchIndex kGoodsSearch{"goods", {"search_text"}};
inline const sql::SearchIndex kStoreSearch{"store", {"search_text"}};
inline const sql::SearchIndex kSupplierSearch{"supplier", {"search_text"}};

// The newest schema version this program knows.
int latestSchemaVersion();

// Brings the schema to the newest version; each step runs once, in order, in a transaction.
// Servers starting together on one PostgreSQL database take turns. `upTo` stops at an older
// version (tests fill an older schema to see a step carry its rows over).
void migrate(Database& db, int upTo = latestSchemaVersion());
// The version a database is at (0 when new).
int schemaVersion(Connection& conn);

}  // namespace pelor::store
