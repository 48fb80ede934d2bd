#include "goods/goods_search.h"

#include "core/text.h"
#include "store/migrations.h"

namespace pelor::goods {

store::sql::Condition keywordFilter(store::Dialect dialect, const std::string& keyword) {
  // The indexed text is lower-cased when written, so the keyword is too.
  auto needle = text::lower(text::trim(keyword));
  if (needle.empty()) return {};
  auto hit = store::sql::contains(dialect, store::kGoodsSearch, "g", needle);
  hit.sql = " AND " + hit.sql;
  return hit;
}

}  // namespace pelor::goods
