#pragma once
// The keyword filter of goods lists, served by the goods search index (trigrams of the name,
// codes, barcodes and pinyin initials).
#include <string>

#include "store/dialect.h"

namespace pelor::goods {

// The goods table aliased `g` as the source of a list, with the keyword's condition.
store::sql::SearchSource keywordSource(store::Dialect dialect, const std::string& keyword);

}  // namespace pelor::goods
