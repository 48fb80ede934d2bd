#include "goods/goods_search.h"

#include "core/text.h"
#include "goods/goods_schema.h"

namespace pelor::goods {

store::sql::SearchSource keywordSource(store::Dialect dialect, const std::string& keyword) {
  // The indexed text is lower-cased when written, so the keyword is too.
  return store::sql::searchFrom(dialect, kGoodsSearch, "g", text::lower(text::trim(keyword)));
}

}  // namespace pelor::goods
