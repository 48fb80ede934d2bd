#pragma once
// Action table of the goods area, and the pieces its import shares with saving.
#include <string>

#include "actions/action_table.h"
#include "goods/goods_record.h"
#include "goods/goods_store.h"

namespace pelor::goods {

void registerGoodsActions(actions::ActionTable& table);

// Saves a checked record and books its initial stock where the goods has none yet.
Saved saveChecked(actions::Call& call, const std::string& goodsId, GoodsInput input);
// Leaves out the prices the member holds no right to see.
void stripPrices(const actions::Call& call, nlohmann::json& goods);
// Turns an address the page sends into a storage path of this company, or refuses it.
std::string ownPicture(const actions::Call& call, const std::string& address);

// Defined with the import and export (goods_transfer.cpp).
nlohmann::json importGoods(actions::Call& call);
nlohmann::json exportGoods(actions::Call& call);

}  // namespace pelor::goods
