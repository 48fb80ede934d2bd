#pragma once
#include "store/database.h"

namespace pelor::store {

// Brings the schema to the newest version; each step runs once, in order, in a transaction.
void migrate(Database& db);
// The newest schema version this program knows.
int latestSchemaVersion();

}  // namespace pelor::store
