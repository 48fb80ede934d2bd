#pragma once
// The customers' and suppliers' schema steps, and the search indexes they make for their lists.
#include <vector>

#include "store/migrations.h"

namespace pelor::parties {

// Names, codes and pinyin initials of a customer or supplier, folded into one searchable text.
inline const store::sql::SearchIndex kStoreSearch{"store", {"search_text"}};
inline const store::sql::SearchIndex kSupplierSearch{"supplier", {"search_text"}};

// This area's steps of the schema's history (app/schema.cpp puts every area's in one order).
std::vector<store::Step> schemaSteps();

}  // namespace pelor::parties
