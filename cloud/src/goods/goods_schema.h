#pragma once
// The goods catalogue's schema steps, and the search index they make for its lists.
#include <vector>

#include "store/migrations.h"

namespace pelor::goods {

// Names, codes, barcodes and pinyin initials of a goods, folded into one searchable text.
inline const store::sql::SearchIndex kGoodsSearch{"goods", {"search_text"}};

// This area's steps of the schema's history (app/schema.cpp puts every area's in one order).
std::vector<store::Step> schemaSteps();

}  // namespace pelor::goods
