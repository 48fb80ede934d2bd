#pragma once
// What the stock/goods actions share: the goods filter of the overview (keyword, category,
// enabled goods or one goods) and the handlers defined in their own files.
#include <string>

#include "actions/action_table.h"
#include "stock/stock_figures.h"

namespace pelor::stock {

struct GoodsFilter {
  std::string from;   // the goods table as `g`, with the keyword's search source
  std::string where;  // " WHERE g.company_id = ? …"
  store::Params params;
  std::string skuId;  // `goodsSkuId` of the call, "" for every combination
};
// `keyword` (unless `withKeyword` is false), `cid` (with its sub-categories) and `goodsId` of the
// call; enabled goods only when `enabledOnly` and no goods is named.
GoodsFilter filterOf(actions::Call& call, bool enabledOnly, bool withKeyword = true);

// stock/goods/exportGoods (stock_goods_export.cpp).
nlohmann::json exportGoods(actions::Call& call);
// The quantity, cost and clearing actions (stock_goods_changes.cpp).
void registerStockGoodsChanges(actions::ActionTable& table);

}  // namespace pelor::stock
