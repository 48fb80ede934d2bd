/*
 * Serves the read side of stock documents: the paged list, the detail view, and the visibility
 * gate that approve and void in stock_orders_actions.cpp also use. listStockOrders grows one WHERE
 * clause and its parameter list in step, counts with them, then pages with LIMIT and OFFSET;
 * getStockOrders passes the gate and adds the lines. headerJson and lineJson turn rows into the
 * page's fields, converting stored money and quantities and merging each row's doc JSON.
 */
#include "stock/stock_orders_read.h"

#include <map>

#include "actions/params.h"
#include "actions/records.h"
#include "company/warehouse_rights.h"
#include "core/errors.h"
#include "core/money.h"
#include "documents/server_owned.h"
#include "store/dialect.h"

namespace pelor::stock {
namespace {

using actions::Call;
using nlohmann::json;

// opt_type repeats stk_type. remark and rel_extend come from the row's doc JSON rather than from
// columns, and rel_extend is dropped when it is empty or not an object.
json headerJson(const store::Row& r) {
  auto extra = actions::docOf(r.text("doc"));
  json out = {{"_id", r.text("_id")},
              {"orders_no", r.text("orders_no")},
              {"orders_date", r.integer("orders_date")},
              {"stk_type", r.integer("stk_type")},
              {"opt_type", r.integer("stk_type")},
              {"stk_name", stockTypeName(r.integer("stk_type"))},
              {"warehouse_id", r.text("warehouse_id")},
              {"warehouse_name", r.text("warehouse_name")},
              {"state", r.integer("state")},
              {"biz_id", r.text("biz_id")},
              {"biz_name", r.text("biz_name")},
              {"biz_type", r.integer("biz_type")},
              {"rel_orders_id", r.text("rel_orders_id")},
              {"rel_orders_no", r.text("rel_orders_no")},
              {"rel_orders_type", r.text("rel_orders_type")},
              {"rel_extend", extra.value("rel_extend", json::object())},
              {"create_uid", r.text("create_uid")},
              {"create_uname", r.text("create_uname")},
              {"approved_name", r.text("approved_name")},
              {"remark", extra.value("remark", "")},
              {"create_time", r.integer("create_time")}};
  if (!out["rel_extend"].is_object() || out["rel_extend"].empty()) out.erase("rel_extend");
  return out;
}

json lineJson(const store::Row& r) {
  // The doc's keys go in first and the column values then overwrite them, so these typed fields
  // come from columns; bnlist and snlist default to empty arrays.
  auto out = actions::docOf(r.text("doc"));
  documents::dropServerLineFields(out);  // as a line saved before they were dropped holds them
  out["_id"] = r.text("_id");
  out["goods_id"] = r.text("goods_id");
  out["goods_sku_id"] = r.text("sku_id");
  out["goods_name"] = r.text("goods_name");
  out["goods_unit"] = r.text("goods_unit");
  out["goods_cnt"] = money::storedToQty(r.integer("goods_cnt"));
  out["goods_price"] = money::storedToFen(r.integer("goods_price"));
  out["total_money"] = money::storedToFen(r.integer("total_money"));
  out["trace_type"] = r.integer("trace_type");
  out["src_line_id"] = r.text("src_line_id");
  if (!out.contains("bnlist")) out["bnlist"] = json::array();
  if (!out.contains("snlist")) out["snlist"] = json::array();
  return out;
}

// Without the right to see every document, a member sees only the documents he made.
bool seesAll(const Call& call) {
  return call.member->allRights() || call.member->holdsAny({"query-orders-all"});
}

}  // namespace

std::string stockTypeName(int64_t stkType) {
  // A type not in the map yields an empty name.
  static const std::map<int64_t, std::string> names = {
      {0, "库存调整"},  {2, "采购入库"},  {3, "销售退货"},  {4, "调拨入库"},
      {1, "库存报溢"},  {9, "其他入库"},  {-1, "销售出库"}, {-2, "采购退货"},
      {-3, "借调出库"}, {-4, "调拨出库"}, {-5, "报损出库"}, {-9, "其他出库"}};
  auto it = names.find(stkType);
  return it == names.end() ? std::string() : it->second;
}

// A non-object payload is read as {}, so every field lookup falls back to its default.
json listStockOrders(Call& call) {
  static const json none = json::object();
  const auto& d = call.data.is_object() ? call.data : none;
  std::string where = " WHERE o.company_id = ? AND o.void = 0";
  store::Params params{call.member->companyId};
  // Appends a condition and its parameters together, which keeps params in placeholder order.
  auto add = [&](const std::string& sql, store::Params p) {
    where += " AND " + sql;
    params.insert(params.end(), p.begin(), p.end());
  };
  // The warehouse filter applies in both modes.
  auto permitted = company::WarehouseRights::of(*call.member).filter("o.warehouse_id");
  where += permitted.sql;
  params.insert(params.end(), permitted.params.begin(), permitted.params.end());
  auto ids = d.contains("ordersIds") ? actions::listField(d, "ordersIds") : json::array();
  // The mode is set by the key's presence, so an empty ordersIds list still answers an empty page
  // rather than the full list. In this mode the stock rights, maker and date filters are not
  // applied.
  bool embedded = d.contains("ordersIds");
  if (embedded) {
    // The table inside another document: exactly those documents, no date filter.
    if (ids.size() > 200) throw err::badParam("参数格式错误: ordersIds");
    std::string marks;
    store::Params values;
    for (const auto& id : ids) {
      if (!id.is_string()) throw err::badParam("参数格式错误: ordersIds");
      marks += marks.empty() ? "?" : ", ?";
      values.push_back(id.get<std::string>());
    }
    if (values.empty()) return actions::pageAnswer(json::array(), 0);
    add("o._id IN (" + marks + ")", values);
  } else {
    if (!call.member->holdsAny({"stock-orders", "stock-query", "stock-into", "stock-out"}))
      throw err::forbidden();
    // Members without the see-all rights are held to their own documents.
    if (!seesAll(call)) add("o.create_uid = ?", {call.userId()});
    if (auto start = actions::rangeStartField(d, "startDay")) add("o.orders_date >= ?", {*start});
    if (auto end = actions::rangeEndField(d, "endDay")) add("o.orders_date <= ?", {*end});
    auto direction = actions::textField(d, "direction");
    // Any other direction value adds no sign filter.
    if (direction == "outstock") add("o.stk_type < 0", {});
    if (direction == "instock") add("o.stk_type > 0", {});
    if (direction == "adjust") add("o.stk_type = 0", {});
    auto goodsId = actions::textField(d, "goodsId");
    if (!goodsId.empty())
      add("EXISTS (SELECT 1 FROM stock_orders_goods g WHERE g.company_id = o.company_id AND "
          "g.orders_id = o._id AND g.goods_id = ?)",
          {goodsId});
    auto storeId = actions::textField(d, "storeId");
    if (!storeId.empty()) add("o.biz_id = ?", {storeId});
    auto keyword = actions::keywordField(d);
    if (!keyword.empty()) {
      auto hit = store::sql::containsText(call.conn.dialect(),
                                          {"o.orders_no", "o.biz_name", "o.create_uname"}, keyword);
      add(hit.sql, hit.params);
    }
  }
  auto page = actions::pagingOf(d);
  auto total =
      call.conn.queryOne("SELECT COUNT(*) AS n FROM stock_orders o" + where, params)->integer("n");
  // Paging values are appended after the count has run, so the count uses exactly the WHERE
  // parameters.
  params.emplace_back(std::in_place_type<int64_t>, page.pageSize);
  params.emplace_back(std::in_place_type<int64_t>, page.offset());
  json rows = json::array();
  // _id DESC as the final key makes the order total, so pages neither repeat nor skip rows with
  // equal date and time.
  for (const auto& r :
       call.conn.query("SELECT o.* FROM stock_orders o" + where +
                           " ORDER BY o.orders_date DESC, o.create_time DESC, o._id DESC LIMIT ? "
                           "OFFSET ?",
                       params))
    rows.push_back(headerJson(r));
  return actions::pageAnswer(std::move(rows), total);
}

// A missing or voided document, one in a warehouse outside the member's rights, and another
// maker's document for a member without see-all all get the same refusal.
store::Row requireVisibleStockDocument(Call& call) {
  auto row =
      call.conn.queryOne("SELECT * FROM stock_orders WHERE company_id = ? AND _id = ? AND void = 0",
                         {call.member->companyId, actions::textField(call.data, "ordersId")});
  if (!row || !company::WarehouseRights::of(*call.member).allows(row->text("warehouse_id")) ||
      (!seesAll(call) && row->text("create_uid") != call.userId()))
    throw err::refused("单据不存在");
  return *row;
}

json getStockOrders(Call& call) {
  auto row = requireVisibleStockDocument(call);
  auto out = headerJson(row);
  json lines = json::array();
  // Lines come in seq order. Only the company and document id restrict them, since the document
  // itself has already passed the gate.
  for (const auto& l : call.conn.query(
           "SELECT * FROM stock_orders_goods WHERE company_id = ? AND orders_id = ? ORDER BY seq",
           {call.member->companyId, row.text("_id")}))
    lines.push_back(lineJson(l));
  out["orders_goods"] = std::move(lines);
  return out;
}

}  // namespace pelor::stock
