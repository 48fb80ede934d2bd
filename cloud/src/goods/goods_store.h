#pragma once
// Goods rows and their price rows in the store: writing a checked record and reading records
// back in the page's shape (money in fen, scales as numbers).
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "company/warehouse_rights.h"
#include "goods/goods_record.h"
#include "store/database.h"

namespace pelor::goods {

struct Saved {
  std::string id;
  std::map<std::string, std::string> skuIds;  // combination name → stable sku id
};

// What a record alone decides of its rows, built before the write lock. Under the lock only the
// prices, the supplier and the stock rows of `input` may still change (the member's hidden
// prices and warehouses, the supplier's stored name); the doc parts that follow from them are
// added by writeGoods.
struct GoodsDraft {
  GoodsInput input;
  std::string initials;              // pinyin initials of the name
  nlohmann::json doc;                // the stored doc's parts that follow from the record
  std::vector<std::string> skuDocs;  // each price row's stored doc, in row order
};
GoodsDraft draftGoods(GoodsInput input);

// Creates (empty `goodsId`) or replaces a goods record, completing the draft's doc. Issues
// "SP" + 6 digits for an empty code and refuses a code another live goods holds.
Saved writeDraft(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
                 GoodsDraft& draft, int64_t nowMs);
// The same for a record drafted here.
Saved writeGoods(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
                 GoodsInput input, int64_t nowMs);

// The read of the version of what the company's goods give a document line (unit, unit list,
// trace type, being live): any write changing one of those changes it in its transaction. It
// answers `version`, or no row where none of those ever changed.
store::Statement factsVersionRead(const std::string& companyId);

// Records of the given ids, in that order, with their price rows. `fileUrl` turns a storage
// path into the address answered to the page.
struct ReadContext {
  std::string companyId;
  std::string fileBase;             // "http://host/file/"
  std::string warehouseId;          // stock_num of that warehouse only, "" for all
  company::WarehouseRights rights;  // stock of other warehouses is neither summed nor shown
};
std::vector<nlohmann::json> readGoods(store::Connection& conn, const ReadContext& ctx,
                                      const std::vector<std::string>& ids);

std::optional<std::string> liveGoodsByCode(store::Connection& conn, const std::string& companyId,
                                           const std::string& code);

}  // namespace pelor::goods
