#pragma once
// Goods rows and their price rows in the store: writing a checked record and reading records
// back in the page's shape (money in fen, scales as numbers).
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "goods/goods_record.h"
#include "stock/warehouse_rights.h"
#include "store/database.h"

namespace pelor::goods {

struct Saved {
  std::string id;
  std::map<std::string, std::string> skuIds;  // combination name → stable sku id
};

// Creates (empty `goodsId`) or replaces a goods record. Issues "SP" + 6 digits for an empty
// code and refuses a code another live goods holds.
Saved writeGoods(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
                 const GoodsInput& input, int64_t nowMs);

// Records of the given ids, in that order, with their price rows. `fileUrl` turns a storage
// path into the address answered to the page.
struct ReadContext {
  std::string companyId;
  std::string fileBase;           // "http://host/file/"
  std::string warehouseId;        // stock_num of that warehouse only, "" for all
  stock::WarehouseRights rights;  // stock of other warehouses is neither summed nor shown
};
std::vector<nlohmann::json> readGoods(store::Connection& conn, const ReadContext& ctx,
                                      const std::vector<std::string>& ids);

std::optional<std::string> liveGoodsByCode(store::Connection& conn, const std::string& companyId,
                                           const std::string& code);

}  // namespace pelor::goods
