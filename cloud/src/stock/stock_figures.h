#pragma once
// Stock figures of goods as the stock pages read them: quantity, value at cost, expected sales
// and profit, summed over the stock records of the warehouses in scope, per goods or per SKU
// (option combination). Everything is derived from the stock records when read.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "actions/action_table.h"
#include "company/warehouse_rights.h"
#include "core/money.h"
#include "store/database.h"

namespace pelor::stock {

// The option combinations of a goods, in the order the goods form lists them:
// (name, sku id). A goods without option attributes has the one combination ("", "").
struct Combination {
  std::string name;
  std::string skuId;
};
std::vector<Combination> combinationsOf(const nlohmann::json& goodsDoc);
// The name shown for an SKU of the goods: its combination, "默认" for "", "" when the goods no
// longer has that combination.
std::string skuNameOf(const std::vector<Combination>& combos, const std::string& skuId);
bool hasCombination(const std::vector<Combination>& combos, const std::string& skuId);

struct Figures {
  int64_t remain = 0;     // thousandths of the base unit
  money::Wide value = 0;  // Σ remain × cost, tenths of a fen
  money::Wide sales = 0;  // Σ remain × base price, tenths of a fen
  bool any = false;       // a record was found
};

// Which records count: the company's, in one warehouse or in every permitted one.
struct Scope {
  std::string companyId;
  std::string warehouseId;  // "" = every warehouse the rights allow
  company::WarehouseRights rights;
};

// Figures keyed by goods id (`perSku` false) or by goods id + "|" + sku id.
std::map<std::string, Figures> figuresOf(store::Connection& conn, const Scope& scope,
                                         const std::vector<std::string>& goodsIds, bool perSku);

// The stock row of the overview for a goods record (as goods::readGoods answers it), with the
// figures; `skuName` set on SKU rows. The goods' own cost prices the row while nothing is in
// stock.
nlohmann::json stockRow(const nlohmann::json& goods, const Figures& figures);

// The cost figures leave the answer for members without the right to see costs.
void stripCosts(const actions::Call& call, nlohmann::json& row);

// Goods records in the page's shape, in the order given, prices stripped as the member's
// rights say (goods::readGoods).
std::vector<nlohmann::json> goodsRecords(actions::Call& call,
                                         const std::vector<std::string>& goodsIds);

// The same records keyed by id; repeated ids are read once.
std::map<std::string, nlohmann::json> goodsRecordsById(actions::Call& call,
                                                       std::vector<std::string> goodsIds);

// The docs of the given goods (for their combinations), keyed by id.
std::map<std::string, nlohmann::json> goodsDocs(store::Connection& conn,
                                                const std::string& companyId,
                                                const std::vector<std::string>& goodsIds);

// "?, ?, ?" for an IN list.
std::string placeholders(std::size_t n);

// The mixed-unit text of a base quantity, largest unit first ("2箱3瓶"); "0" + base unit for 0.
std::string mixedUnitText(int64_t qty, const nlohmann::json& unitList, const std::string& unit);

}  // namespace pelor::stock
