// goods/index/*: goods list with keyword search, read, save (with initial stock), delete.
#include "goods/goods_actions.h"

#include <any>
#include <map>

#include "actions/idempotency.h"
#include "actions/keyword_page.h"
#include "actions/params.h"
#include "actions/pictures.h"
#include "actions/records.h"
#include "company/warehouse_rights.h"
#include "core/errors.h"
#include "core/money.h"
#include "files/file_storage.h"
#include "goods/catalog_lists.h"
#include "goods/goods_search.h"
#include "goods/party_prices.h"
#include "parties/customers.h"
#include "services/services.h"
#include "settings/numbering.h"
#include "stock/stock_engine.h"

namespace pelor::goods {
namespace {

using actions::Call;
using nlohmann::json;

struct PriceRight {
  const char* code;
  const char* key;
  int64_t Prices::*field;
};
const PriceRight kPriceRights[] = {{"price", "price", &Prices::price},
                                   {"market-price", "market_price", &Prices::marketPrice},
                                   {"bid-price", "bid_price", &Prices::bidPrice},
                                   {"min-price", "min_price", &Prices::minPrice}};

// A price the member cannot see comes back empty from the page; it keeps its stored value.
void keepHiddenPrices(Call& call, const std::string& goodsId, GoodsInput& input) {
  if (call.member->allRights()) return;
  std::map<std::pair<std::string, std::string>, Prices> old;
  if (!goodsId.empty())
    for (const auto& r : call.conn.query(
             "SELECT unit, name, price, market_price, bid_price, min_price FROM goods_sku "
             "WHERE company_id = ? AND goods_id = ?",
             {call.member->companyId, goodsId}))
      old[{r.text("unit"), r.text("name")}] = {r.integer("price"), r.integer("market_price"),
                                               r.integer("bid_price"), r.integer("min_price")};
  for (const auto& right : kPriceRights) {
    if (call.member->permissions.count(right.code)) continue;
    for (auto& row : input.skus) {
      auto it = old.find({row.unit, row.name});
      row.prices.*right.field = it == old.end() ? 0 : it->second.*right.field;
    }
  }
}

std::string fileBase(const Call& call) { return call.baseUrl + "/file/"; }

// Initial stock rows of warehouses the member may not use are not shown to him, so his save
// keeps them as stored.
void keepHiddenStock(Call& call, const std::string& goodsId, GoodsInput& input) {
  auto rights = company::WarehouseRights::of(*call.member);
  if (rights.all) return;
  for (const auto& row : input.stock) rights.require(row.warehouseId);
  if (goodsId.empty()) return;
  auto old = call.conn.queryOne("SELECT doc FROM goods WHERE company_id = ? AND _id = ?",
                                {call.member->companyId, goodsId});
  if (!old) return;
  for (const auto& row : actions::docOf(old->text("doc")).value("stock_datas", json::array())) {
    auto warehouseId = row.value("warehouse_id", "");
    if (rights.allows(warehouseId)) continue;
    input.stock.push_back({warehouseId, row.value("name", ""),
                           money::qtyToStored(row.value("stock_num", json(0))).value_or(0),
                           row.value("cost_price", int64_t{0})});
  }
}

// Goods records in the call's context: stock of `warehouseId` (within the member's warehouses),
// prices for the customer `storeId` when the caller may see that customer (otherwise as for no
// customer).
std::vector<json> read(Call& call, const std::vector<std::string>& ids) {
  auto warehouseId = actions::textField(call.data, "warehouseId");
  auto rights = company::WarehouseRights::of(*call.member);
  if (!warehouseId.empty()) rights.require(warehouseId);
  auto storeId = actions::textField(call.data, "storeId");
  if (!storeId.empty() && !parties::customerVisible(call, storeId)) storeId.clear();
  auto rows =
      readGoods(call.conn, {call.member->companyId, fileBase(call), warehouseId, rights}, ids);
  addPartyPrices(call.conn, call.member->companyId, storeId, rows);
  for (auto& row : rows) stripPrices(call, row);
  return rows;
}

}  // namespace

GoodsFilter goodsFilter(const Call& call) {
  const auto& company = call.member->companyId;
  auto source = keywordSource(call.conn.dialect(), actions::keywordField(call.data));
  GoodsFilter filter{source.from,
                     " WHERE g.company_id = ? AND g.deleted = 0",
                     {company},
                     !source.condition.sql.empty()};
  auto& where = filter.where;
  auto& params = filter.params;
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0) {
    where += " AND g.state = ?";
    params.push_back(state);
  }
  if (auto cid = actions::textField(call.data, "cid"); !cid.empty()) {
    auto subtree = categorySubtree(call.conn, company, cid);
    where += " AND g.cid IN (";
    for (std::size_t i = 0; i < subtree.size(); ++i) {
      where += i ? ", ?" : "?";
      params.push_back(subtree[i]);
    }
    where += ")";
  }
  auto warehouseId = actions::textField(call.data, "warehouseId");
  if (actions::flagField(call.data, "filterStockEmpty")) {
    auto permitted = company::WarehouseRights::of(*call.member).filter("s.warehouse_id");
    where +=
        " AND EXISTS (SELECT 1 FROM stock s WHERE s.company_id = g.company_id AND "
        "s.goods_id = g._id AND s.remain_count > 0" +
        permitted.sql;
    params.insert(params.end(), permitted.params.begin(), permitted.params.end());
    if (!warehouseId.empty()) {
      where += " AND s.warehouse_id = ?";
      params.push_back(warehouseId);
    }
    where += ")";
  }
  where += source.condition.sql;
  params.insert(params.end(), source.condition.params.begin(), source.condition.params.end());
  return filter;
}

namespace {

json listGoods(Call& call) {
  auto filter = goodsFilter(call);
  const auto& from = filter.from;
  const auto& where = filter.where;
  auto& params = filter.params;

  auto page = actions::pagingOf(call.data);
  const std::string order = " ORDER BY g.create_time DESC, g._id DESC";
  std::vector<std::string> ids;
  int64_t total = 0;
  if (filter.keyword) {
    auto hits = actions::keywordPage(call.conn, "g", " FROM " + from + where, params, page);
    ids = std::move(hits.ids);
    total = hits.total;
  } else {
    // One pass finds the page and counts every row; only a page past the end counts alone.
    auto countParams = params;
    params.push_back(page.pageSize);
    params.push_back(page.offset());
    for (const auto& r : call.conn.query("SELECT g._id, COUNT(*) OVER () AS total FROM " + from +
                                             where + order + " LIMIT ? OFFSET ?",
                                         params)) {
      ids.push_back(r.text("_id"));
      total = r.integer("total");
    }
    if (ids.empty() && page.offset() > 0)
      total = call.conn.queryOne("SELECT COUNT(*) AS n FROM " + from + where, countParams)
                  ->integer("n");
  }
  json rows = json::array();
  for (auto& row : read(call, ids)) rows.push_back(std::move(row));
  return actions::pageAnswer(std::move(rows), total);
}

json getGoods(Call& call) {
  auto rows = read(call, {actions::textField(call.data, "goodsId")});
  if (rows.empty()) throw err::refused("未找到商品信息");
  auto deleted = call.conn.queryOne("SELECT deleted FROM goods WHERE company_id = ? AND _id = ?",
                                    {call.member->companyId, rows[0]["_id"].get<std::string>()});
  if (deleted->integer("deleted")) throw err::refused("未找到商品信息");
  return rows[0];
}

// By goods number or a price row's barcode; enabled goods only. Null when none matches.
json getGoodsByCode(Call& call) {
  auto code = actions::textField(call.data, "code");
  if (code.empty()) return nullptr;
  // Two lookups, one per index: an OR across the goods and its price rows read every goods.
  // `s.code <> ''` lets the planner use the price rows' index, which holds coded rows only.
  const auto& company = call.member->companyId;
  auto row = call.conn.queryOne(
      "SELECT _id, create_time FROM goods WHERE company_id = ? AND code = ? AND deleted = 0 AND "
      "state = 1 UNION ALL SELECT g._id, g.create_time FROM goods_sku s JOIN goods g ON "
      "g.company_id = s.company_id AND g._id = s.goods_id WHERE s.company_id = ? AND s.code = ? "
      "AND s.code <> '' AND g.deleted = 0 AND g.state = 1 ORDER BY create_time LIMIT 1",
      {company, code, company, code});
  if (!row) return nullptr;
  auto rows = read(call, {row->text("_id")});
  return rows.empty() ? json(nullptr) : rows[0];
}

// Initial stock is booked once: only where the goods has no stock record yet (S11), one
// approved stock document per warehouse.
void bookInitialStock(Call& call, const GoodsInput& input, const Saved& saved) {
  std::map<std::string, stock::Document> perWarehouse;
  for (const auto& row : input.stock) {
    if (row.qty == 0) continue;
    if (input.traceType != 0) throw err::refused("追溯商品不能设置期初库存，请通过入库单录入");
    auto skuId = row.name.empty() ? std::string() : saved.skuIds.at(row.name);
    if (stock::balanceOf(call.conn, call.member->companyId, saved.id, skuId, row.warehouseId)
            .exists)
      continue;
    auto& doc = perWarehouse[row.warehouseId];
    if (doc.companyId.empty()) {
      doc.companyId = call.member->companyId;
      doc.stkType = 0;
      doc.originKind = "init";
      doc.warehouseId = row.warehouseId;
      doc.ordersDate = call.services.clock.nowMs();
      doc.state = 1;
      doc.remark = "期初库存";
      doc.createUid = call.userId();
      doc.createUname = call.member->memberName;
      doc.rights = company::WarehouseRights::of(*call.member);
    }
    doc.lines.push_back({.goodsId = saved.id,
                         .skuId = skuId,
                         .goodsName = input.name,
                         .unit = input.unit,
                         .qty = row.qty,
                         .price = row.costPrice});
  }
  for (const auto& [warehouseId, doc] : perWarehouse)
    stock::post(call.conn, doc, call.services.clock.nowMs());
}

// The usual supplier must be a live supplier of the company; its name is taken from the record.
void checkSupplier(Call& call, GoodsInput& input) {
  if (input.supplierId.empty()) {
    input.supplierName.clear();
    return;
  }
  auto row = call.conn.queryOne(
      "SELECT name FROM supplier WHERE company_id = ? AND _id = ? AND deleted = 0",
      {call.member->companyId, input.supplierId});
  if (!row) throw err::refused("供应商不存在");
  input.supplierName = row->text("name");
}

Saved saveDraft(Call& call, const std::string& goodsId, GoodsDraft draft) {
  auto saved =
      writeDraft(call.conn, call.member->companyId, goodsId, draft, call.services.clock.nowMs());
  bookInitialStock(call, draft.input, saved);
  return saved;
}

json goodsData(const Call& call) { return call.data.value("data", json()); }

// A save's record read, checked and drafted before the write lock, with the picture addresses
// it named.
struct PreparedSave {
  GoodsDraft draft;
  std::vector<std::string> pictures;
};

std::any prepareSave(Call& call) {
  try {
    PreparedSave out;
    auto input = readGoods(goodsData(call), [&](const std::string& address) {
      out.pictures.push_back(address);
      return actions::ownPicture(call, address);
    });
    out.draft = draftGoods(std::move(input));
    return out;
  } catch (const BizError&) {
  } catch (const json::exception&) {
  }
  // Read again under the lock, so the refusal comes where it always did.
  return {};
}

GoodsDraft draftOf(Call& call) {
  if (auto* prepared = std::any_cast<PreparedSave>(&call.prepared)) {
    // A picture file removed since the prepare step is refused as it would have been then.
    for (const auto& address : prepared->pictures) actions::ownPicture(call, address);
    return std::move(prepared->draft);
  }
  return draftGoods(readGoods(goodsData(call), [&](const std::string& address) {
    return actions::ownPicture(call, address);
  }));
}

json saveGoods(Call& call) {
  auto goodsId = actions::textField(call.data, "goodsId");
  auto draft = draftOf(call);
  keepHiddenPrices(call, goodsId, draft.input);
  checkSupplier(call, draft.input);
  keepHiddenStock(call, goodsId, draft.input);
  return saveDraft(call, goodsId, std::move(draft)).id;
}

json deleteGoods(Call& call) {
  const auto& company = call.member->companyId;
  auto goodsId = actions::textField(call.data, "goodsId");
  if (!call.conn.queryOne("SELECT 1 AS x FROM goods WHERE company_id = ? AND _id = ? AND "
                          "deleted = 0",
                          {company, goodsId}))
    throw err::refused("未找到商品信息");
  if (call.conn.queryOne("SELECT 1 AS x FROM stock WHERE company_id = ? AND goods_id = ? AND "
                         "remain_count <> 0",
                         {company, goodsId}))
    throw err::refused("商品还有库存，不能删除");
  // Soft delete: documents keep naming the goods, and its code is free again.
  call.conn.execute(
      "UPDATE goods SET deleted = 1, update_time = ? WHERE company_id = ? AND _id = ?",
      {call.services.clock.nowMs(), company, goodsId});
  return nullptr;
}

}  // namespace

// Members without a price right do not see that price, nor the cost without "cost-price".
void stripPrices(const actions::Call& call, nlohmann::json& goods) {
  if (call.member->allRights()) return;
  auto drop = [&](const char* code, std::initializer_list<const char*> keys) {
    if (call.member->permissions.count(code)) return;
    for (auto key : keys) {
      goods.erase(key);
      for (auto& row : goods["sku_datas"]) row.erase(key);
      for (auto& row : goods["stock_datas"]) row.erase(key);
    }
  };
  for (const auto& right : kPriceRights) drop(right.code, {right.key});
  drop("price", {"last_price", "store_prices"});
  drop("bid-price", {"last_bid_price"});
  drop("cost-price", {"cost_price", "cost_amount"});
}

Saved saveChecked(Call& call, const std::string& goodsId, GoodsInput input) {
  return saveDraft(call, goodsId, draftGoods(std::move(input)));
}

void registerGoodsActions(actions::ActionTable& table) {
  using actions::Tx;
  table.add("goods/index/listGoods", actions::anyMember(), Tx::Read, listGoods);
  table.add("goods/index/getGoods", actions::anyMember(), Tx::Read, getGoods);
  table.add("goods/index/getGoodsByCode", actions::anyMember(), Tx::Read, getGoodsByCode);
  // Codes are issued from the goods counter. An opening stock also numbers a stock document;
  // that counter is not named, so saves of goods never queue behind a company's stock moves.
  const actions::Counters codes{settings::masterCodeCounter("goods")};
  auto saving = actions::idempotentCreate(saveGoods, actions::whenEmpty("goodsId"), prepareSave);
  table.add("goods/index/saveGoods", actions::anyOf({"goods-edit"}), Tx::Write,
            std::move(saving.handler), codes, std::move(saving.prepare));
  table.add("goods/index/deleteGoods", actions::anyOf({"goods-delete"}), Tx::Write, deleteGoods);
  table.add("goods/index/importGoods", actions::anyOf({"goods-import"}), Tx::Write,
            actions::idempotentCreate(importGoods), codes);
  table.add("goods/index/exportGoods", actions::anyOf({"goods-export"}), Tx::Read, exportGoods);
  registerCatalogListActions(table);
}

}  // namespace pelor::goods
