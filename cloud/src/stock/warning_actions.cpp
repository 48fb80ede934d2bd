// stock/warning/*: goods outside their stock thresholds, goods with negative stock, batches
// near or past expiry, and the threshold settings of one goods or of a category.
#include "actions/params.h"
#include "actions/records.h"
#include "core/company_calendar.h"
#include "core/errors.h"
#include "core/text.h"
#include "goods/catalog_lists.h"
#include "goods/goods_schema.h"
#include "services/services.h"
#include "stock/stock_actions.h"
#include "stock/stock_goods_actions.h"
#include "store/dialect.h"

namespace pelor::stock {
namespace {

using actions::Call;
using calendar::kDayMs;
using nlohmann::json;

// sql is a grouped sub-query giving one stock sum s per goods, or per goods and SKU.
struct StockSum {
  std::string sql;  // a sub-query (goods_id[, sku_id], s) of the records in scope
  store::Params params;
};

// s is remain_count minus holding_count, summed over permitted warehouses only. A requested
// warehouseId must pass rights.require and narrows the sum to that warehouse.
StockSum stockSum(Call& call, bool perSku) {
  auto rights = company::WarehouseRights::of(*call.member);
  auto permitted = rights.filter("warehouse_id");
  StockSum out{"SELECT goods_id, " + std::string(perSku ? "sku_id, " : "") +
                   "SUM(remain_count - holding_count) AS s FROM stock WHERE company_id = ?" +
                   permitted.sql,
               {call.member->companyId}};
  out.params.insert(out.params.end(), permitted.params.begin(), permitted.params.end());
  if (auto warehouseId = actions::textField(call.data, "warehouseId"); !warehouseId.empty()) {
    rights.require(warehouseId);
    out.sql += " AND warehouse_id = ?";
    out.params.push_back(warehouseId);
  }
  out.sql += perSku ? " GROUP BY goods_id, sku_id" : " GROUP BY goods_id";
  return out;
}

json warningFields(const store::Row& r) {
  return {{"stock_warning_enable", r.integer("stock_warning_enable") == 1},
          {"stock_threshold_max", money::storedToQty(r.integer("stock_threshold_max"))},
          {"stock_threshold_min", money::storedToQty(r.integer("stock_threshold_min"))},
          {"bn_warning", r.integer("bn_warning")}};
}

// Threshold: warned goods whose stock (in the warehouse) is above the upper or below the lower
// threshold. Negative: (goods, SKU) rows whose stock is below zero.
json listGoodsWarn(Call& call) {
  auto type = actions::textField(call.data, "type");
  bool negative = type == "negative";
  // An empty type means threshold; any type other than negative or threshold is a parameter error.
  if (!negative && !type.empty() && type != "threshold") throw err::badParam("参数格式错误: type");
  auto filter = filterOf(call, false);
  auto sum = stockSum(call, negative);
  // Threshold mode uses a left join, so goods with no stock rows count as 0 through COALESCE.
  // Negative mode uses an inner join, since it needs rows with a sum.
  std::string from =
      filter.from + (negative ? " JOIN (" : " LEFT JOIN (") + sum.sql + ") t ON t.goods_id = g._id";
  store::Params params = sum.params;
  params.insert(params.end(), filter.params.begin(), filter.params.end());
  std::string where = filter.where;
  if (negative)
    where += " AND t.s < 0";
  else
    where +=
        " AND g.stock_warning_enable = 1 AND (COALESCE(t.s, 0) > g.stock_threshold_max OR "
        "COALESCE(t.s, 0) < g.stock_threshold_min)";
  auto total =
      call.conn.queryOne("SELECT COUNT(*) AS n FROM " + from + where, params)->integer("n");
  auto page = actions::pagingOf(call.data);
  params.push_back(page.pageSize);
  params.push_back(page.offset());
  // Threshold sums are per goods, so sku_id is answered as '' there.
  std::string skuColumn = negative ? "t.sku_id" : "''";
  auto found = call.conn.query(
      "SELECT g._id, " + skuColumn +
          " AS sku_id, COALESCE(t.s, 0) AS s, g.stock_warning_enable, g.stock_threshold_max, "
          "g.stock_threshold_min, g.bn_warning FROM " +
          from + where + " ORDER BY g.create_time DESC, g._id DESC" +
          (negative ? ", t.sku_id" : "") + " LIMIT ? OFFSET ?",
      params);
  std::vector<std::string> ids;
  for (const auto& r : found) ids.push_back(r.text("_id"));
  auto records = goodsRecordsById(call, ids);
  auto docs = goodsDocs(call.conn, call.member->companyId, ids);
  json rows = json::array();
  for (const auto& r : found) {
    auto id = r.text("_id"), skuId = r.text("sku_id");
    // Goods missing from goodsRecordsById are skipped, so a page can hold fewer rows than pageSize
    // while total still counts them.
    if (!records.count(id)) continue;
    Figures f;
    f.remain = r.integer("s");
    auto row = stockRow(records[id], f);
    // Cost, sales and profit figures are removed; only the stock figure is set in f.
    for (const char* figure : {"cost_price", "cost_amount", "sales_amount", "profit_amount"})
      row.erase(figure);
    row.update(warningFields(r));
    row["sku_id"] = skuId;
    row["sku_name"] = skuId.empty() ? "" : skuNameOf(combinationsOf(docs[id]), skuId);
    rows.push_back(std::move(row));
  }
  return actions::pageAnswer(std::move(rows), total);
}

// Batches in stock with an expiry date: within `days` days, or (no days) expired or within the
// goods' warning days; soonest first.
json listBatchWarn(Call& call) {
  auto now = call.services.clock.nowMs();
  auto rights = company::WarehouseRights::of(*call.member);
  auto permitted = rights.filter("b.warehouse_id");
  auto filter = filterOf(call, false, false);
  std::string from = filter.from +
                     " JOIN batch b ON b.company_id = g.company_id AND b.goods_id = g._id "
                     "LEFT JOIN warehouse w ON w.company_id = b.company_id AND "
                     "w._id = b.warehouse_id";
  // Only batches with a positive quantity and a set expiry are considered, within permitted
  // warehouses.
  std::string where = filter.where + " AND b.quantity > 0 AND b.expire_date > 0" + permitted.sql;
  store::Params params = filter.params;
  params.insert(params.end(), permitted.params.begin(), permitted.params.end());
  if (auto warehouseId = actions::textField(call.data, "warehouseId"); !warehouseId.empty()) {
    rights.require(warehouseId);
    where += " AND b.warehouse_id = ?";
    params.push_back(warehouseId);
  }
  // The keyword finds the batch number as well as the goods (name, codes, barcodes).
  if (auto keyword = actions::keywordField(call.data); !keyword.empty()) {
    auto goodsHit =
        store::sql::contains(call.conn.dialect(), goods::kGoodsSearch, "g", text::lower(keyword));
    auto batchHit = store::sql::containsText(call.conn.dialect(), {"b.bn"}, keyword);
    where += " AND (" + goodsHit.sql + " OR " + batchHit.sql + ")";
    params.insert(params.end(), goodsHit.params.begin(), goodsHit.params.end());
    params.insert(params.end(), batchHit.params.begin(), batchHit.params.end());
  }
  auto days = actions::integerField(call.data, "days", -1);
  // days is capped at 3650. A negative or missing value selects the goods' own warning-day rule
  // below.
  if (days > 3650) days = 3650;
  if (days >= 0) {
    where += " AND b.expire_date <= ?";
    // For example, days 7 lists batches expiring up to seven days from now, including those
    // already expired.
    params.push_back(now + days * kDayMs);
  } else {
    // Expired, or at most bn_warning whole days left: expiry ≤ now + bn_warning days.
    where +=
        " AND (b.expire_date < ? OR (g.bn_warning > 0 AND b.expire_date <= ? + g.bn_warning * ?))";
    params.push_back(now);
    params.push_back(now);
    params.push_back(kDayMs);
  }
  auto total =
      call.conn.queryOne("SELECT COUNT(*) AS n FROM " + from + where, params)->integer("n");
  auto page = actions::pagingOf(call.data);
  params.push_back(page.pageSize);
  params.push_back(page.offset());
  auto found = call.conn.query(
      "SELECT b._id, b.bn, b.goods_id, b.sku_id, b.quantity, b.expire_date, w.name AS "
      "warehouse_name, g.bn_warning FROM " +
          from + where + " ORDER BY b.expire_date, b._id LIMIT ? OFFSET ?",
      params);
  std::vector<std::string> ids;
  for (const auto& r : found) ids.push_back(r.text("goods_id"));
  auto records = goodsRecordsById(call, ids);
  json rows = json::array();
  for (const auto& r : found) {
    const auto& g = records[r.text("goods_id")];
    json goods = json::object();
    for (const char* field : {"name", "code", "img", "spec", "unit", "unit_list", "stock_unit"})
      if (g.contains(field)) goods[field] = g[field];
    goods["bn_warning"] = r.integer("bn_warning");
    auto expire = r.integer("expire_date");
    // left is the time from now to expiry, negative once the batch has expired.
    auto left = expire - now;
    // Whole days to expiry, rounded up (a part of a day counts as one).
    auto residue = left > 0 ? (left + kDayMs - 1) / kDayMs : -((-left) / kDayMs);
    rows.push_back({{"_id", r.text("_id")},
                    {"bn", r.text("bn")},
                    {"goods_id", r.text("goods_id")},
                    {"sku_id", r.text("sku_id")},
                    {"goods", goods},
                    {"quantity", money::storedToQty(r.integer("quantity"))},
                    {"warehouse_name", r.isNull("warehouse_name") ? "" : r.text("warehouse_name")},
                    {"expire_date", expire},
                    {"expired", expire < now},
                    {"residue_days", residue}});
  }
  return actions::pageAnswer(std::move(rows), total);
}

int64_t threshold(const json& data, const char* key, const char* missing) {
  // A missing, null or empty-string value gets the given message. Anything else must parse as a
  // stored quantity, or it is a format error naming the key.
  auto it = data.find(key);
  if (it == data.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()))
    throw err::badParam(missing);
  auto value = money::qtyToStored(*it);
  if (!value) throw err::badParam(std::string("参数格式错误: ") + key);
  return *value;
}

// The three warning fields of one goods, or of every goods of a category and its sub-categories.
json updateGoodsWarn(Call& call) {
  if (!call.data.is_object()) throw err::badParam("参数格式错误");
  auto goodsId = actions::textField(call.data, "goodsId");
  auto cateId = actions::textField(call.data, "cateId");
  if (goodsId.empty() && cateId.empty()) throw err::badParam("请选择商品或商品分类");
  auto max = threshold(call.data, "thresholdMax", "请输入上限预警值");
  auto min = threshold(call.data, "thresholdMin", "请输入下限预警值");
  // Thresholds are compared in stored units: the upper one must be at least 1000 there, and the
  // lower one must not be negative.
  if (max < 1000) throw err::badParam("必须为数字，上限预警值必需 >0");
  if (min < 0) throw err::badParam("必须为数字，下限预警值必需 >=0");
  // A lower threshold above the upper one would warn every stock level.
  if (min > max) throw err::badParam("下限预警值不能大于上限预警值");
  const auto& company = call.member->companyId;
  // The parameters are the enable flag, max, min, time and company in SET/WHERE order, then the
  // goods id or category ids appended below.
  store::Params params{int64_t{actions::flagField(call.data, "enableWarn")}, max, min,
                       call.services.clock.nowMs(), company};
  std::string where;
  if (!goodsId.empty()) {
    if (!call.conn.queryOne(
            "SELECT 1 AS x FROM goods WHERE company_id = ? AND _id = ? AND deleted = 0",
            {company, goodsId}))
      throw err::refused("未找到商品信息");
    where = " AND _id = ?";
    params.push_back(goodsId);
  } else {
    auto subtree = goods::categorySubtree(call.conn, company, cateId);
    // With no subtree found, only the given category is updated.
    if (subtree.empty()) subtree.push_back(cateId);
    where = " AND cid IN (" + placeholders(subtree.size()) + ")";
    params.insert(params.end(), subtree.begin(), subtree.end());
  }
  // Only live goods of the company are updated; an unknown category simply updates nothing.
  call.conn.execute(
      "UPDATE goods SET stock_warning_enable = ?, stock_threshold_max = ?, "
      "stock_threshold_min = ?, update_time = ? WHERE company_id = ? AND deleted = 0" +
          where,
      params);
  return nullptr;
}

}  // namespace

void registerStockWarningActions(actions::ActionTable& table) {
  using actions::Tx;
  // Both lists are open to a member holding either listed right, while updates need stock-warning.
  auto lists = actions::anyOf({"stock-warning", "stock-query"});
  table.add("stock/warning/listGoodsWarn", lists, Tx::Read, listGoodsWarn);
  table.add("stock/warning/listBatchWarn", lists, Tx::Read, listBatchWarn);
  table.add("stock/warning/updateGoodsWarn", actions::anyOf({"stock-warning"}), Tx::Write,
            updateGoodsWarn);
}

}  // namespace pelor::stock
