#pragma once
// Action table of the goods area, and the pieces its import shares with saving.
#include <string>

#include "actions/action_table.h"
#include "goods/goods_record.h"
#include "goods/goods_store.h"

namespace pelor::goods {

void registerGoodsActions(actions::ActionTable& table);

// The goods list's conditions (state, category subtree, keyword, stock on hand) from the call's
// data: `SELECT … FROM` + from + where, over goods aliased `g`.
struct GoodsFilter {
  std::string from;
  std::string where;
  store::Params params;
  bool keyword = false;  // the keyword's search index is joined
};
GoodsFilter goodsFilter(const actions::Call& call);

// Saves a checked record and books its initial stock where the goods has none yet.
Saved saveChecked(actions::Call& call, const std::string& goodsId, GoodsInput input);
// Leaves out the prices the member holds no right to see.
void stripPrices(const actions::Call& call, nlohmann::json& goods);

// Defined with the import and export (goods_transfer.cpp).
nlohmann::json importGoods(actions::Call& call);
nlohmann::json exportGoods(actions::Call& call);

}  // namespace pelor::goods
