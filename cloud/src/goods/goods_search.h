#pragma once
// The keyword filter of goods lists, served by the goods search index (trigrams of the name,
// codes, barcodes and pinyin initials).
#include <string>

#include "store/dialect.h"

namespace pelor::goods {

// " AND …" over the goods table aliased `g`; nothing for an empty keyword.
store::sql::Condition keywordFilter(store::Dialect dialect, const std::string& keyword);

}  // namespace pelor::goods
