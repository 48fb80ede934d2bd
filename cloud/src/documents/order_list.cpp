// K/listOrders: the query form's filters over live documents of one kind, newest first.
#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/json_text.h"
#include "documents/documents_actions.h"
#include "documents/order_store.h"
#include "documents/order_visibility.h"
#include "services/services.h"
#include "store/count_cache.h"
#include "store/dialect.h"

namespace pelor::documents {
namespace {

using actions::Call;
using nlohmann::json;

struct Filter {
  std::string where;
  store::Params params;
  // Reads the documents' own columns alone: its count changes only with the documents.
  bool ownColumns = true;
  // Neither patterns nor other tables: how many rows a value finds says nothing of the plan.
  bool planFollowsShape = true;
  // A condition on other tables (lines, customers, goods, stock documents).
  void addJoined(const std::string& sql, store::Params p = {}) {
    ownColumns = false;
    planFollowsShape = false;
    add(sql, std::move(p));
  }
  // A LIKE pattern: one finds a row, another half the documents.
  void addPattern(const std::string& sql, store::Params p) {
    planFollowsShape = false;
    add(sql, std::move(p));
  }
  void add(const std::string& sql, store::Params p = {}) {
    where += " AND " + sql;
    params.insert(params.end(), p.begin(), p.end());
  }
  // `column IN (?, ...)` over a list of texts or numbers; an empty list adds nothing.
  void in(const std::string& column, const json& list, bool numbers) {
    if (!list.is_array()) throw err::badParam("参数格式错误: " + column);
    std::string marks;
    store::Params values;
    for (const auto& v : list) {
      if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) continue;
      if (numbers && v.is_number_integer())
        values.push_back(v.get<int64_t>());
      else if (!numbers && v.is_string())
        values.push_back(v.get<std::string>());
      else if (numbers && v.is_string())
        values.push_back(actions::integerField(json{{"v", v}}, "v", 0));
      else
        throw err::badParam("参数格式错误: " + column);
      marks += marks.empty() ? "?" : ", ?";
    }
    if (values.empty()) return;
    if (values.size() > 200) throw err::badParam("参数格式错误: " + column);
    add(column + " IN (" + marks + ")", values);
  }
};

void keyword(Filter& f, store::Dialect dialect, const std::string& term, const std::string& type) {
  if (term.empty()) return;
  auto pattern = [&](std::vector<std::string> columns) {
    auto hit = store::sql::containsText(dialect, columns, term);
    f.addPattern(hit.sql, hit.params);
  };
  if (type == "orderno") {
    pattern({"o.orders_no"});
  } else if (type == "store" || type == "supplier") {
    pattern({"o.party_name"});
  } else if (type == "goods") {
    auto hit = store::sql::containsText(dialect, {"g.goods_name"}, term);
    f.addJoined(
        "EXISTS (SELECT 1 FROM orders_goods g WHERE g.company_id = o.company_id AND g.orders_id "
        "= o._id AND " +
            hit.sql + ")",
        hit.params);
  } else if (type == "remark") {
    pattern({"o.remark"});
  } else {
    pattern({"o.orders_no", "o.party_name", "o.remark"});
  }
}

// Sales areas. A customer keeps the path to its area (`area_ids`), so choosing an area finds the
// customers in it and in the areas below it. A choice is an area id or such a path (its last id).
void areas(Filter& f, store::Dialect dialect, const json& choices) {
  std::vector<std::string> ids;
  for (const auto& choice : choices) {
    const auto& id = choice.is_array() && !choice.empty() ? choice.back() : choice;
    if (id.is_null() || id == "") continue;
    if (!id.is_string() || ids.size() >= 50) throw err::badParam("参数格式错误: areaIds");
    ids.push_back(id.get<std::string>());
  }
  if (ids.empty()) return;
  auto inArea = store::sql::jsonArrayHasAny(dialect, "s.doc", "area_ids", ids);
  f.addJoined(
      "EXISTS (SELECT 1 FROM store s WHERE s.company_id = o.company_id AND s._id = o.store_id "
      "AND " +
          inArea.sql + ")",
      inArea.params);
}

// Documents with a line of a category's or brand's goods (`column` of the goods record), as the
// sales statistics count them: "none" finds lines of goods filed under none, of goods since
// deleted, and lines without goods.
void goodsGroup(Filter& f, const char* column, const std::string& id) {
  if (id.empty()) return;
  const std::string lines =
      "EXISTS (SELECT 1 FROM orders_goods g LEFT JOIN goods gd ON gd.company_id = g.company_id "
      "AND gd._id = g.goods_id WHERE g.company_id = o.company_id AND g.orders_id = o._id AND ";
  if (id == "none")
    f.addJoined(lines + "COALESCE(gd." + column + ", '') = '')");
  else
    f.addJoined(lines + "gd." + column + " = ?)", {id});
}

Filter filterOf(const Call& call, const OrderKind& kind) {
  static const json none = json::object();
  const auto& d = call.data.is_object() ? call.data : none;
  Filter f;
  f.where = " WHERE o.company_id = ? AND o.orders_type = ? AND o.void = 0";
  f.params = {call.member->companyId, kind.type};
  auto party = actions::textField(d, kind.party == Party::Customer ? "storeId" : "supplierId");
  if (!party.empty()) f.add(std::string("o.") + kind.partyColumn() + " = ?", {party});
  if (auto start = actions::rangeStartField(d, "startDay")) f.add("o.orders_date >= ?", {*start});
  if (auto end = actions::rangeEndField(d, "endDay")) f.add("o.orders_date <= ?", {*end});
  auto no = actions::keywordField(d, "ordersNo");
  if (!no.empty()) {
    auto hit = store::sql::containsText(call.conn.dialect(), {"o.orders_no"}, no);
    f.addPattern(hit.sql, hit.params);
  }
  auto goodsId = actions::textField(d, "goodsId");
  if (!goodsId.empty())
    f.addJoined(
        "EXISTS (SELECT 1 FROM orders_goods g WHERE g.company_id = o.company_id AND "
        "g.orders_id = o._id AND g.goods_id = ?)",
        {goodsId});
  goodsGroup(f, "cid", actions::textField(d, "categoryId"));
  goodsGroup(f, "brand_id", actions::textField(d, "brandId"));
  f.in("o.create_mid", actions::listField(d, "memberIds"), false);
  f.in("o._id", actions::listField(d, "ordersIds"), false);
  if (kind.party == Party::Customer)
    areas(f, call.conn.dialect(), actions::listField(d, "areaIds"));
  auto warehouses = actions::listField(d, "warehouseIds");
  if (!warehouses.empty()) {
    Filter w;
    w.in("s.warehouse_id", warehouses, false);
    if (!w.params.empty())
      f.addJoined(
          "EXISTS (SELECT 1 FROM stock_orders s WHERE s.company_id = o.company_id AND "
          "s.rel_orders_id = o._id AND s.void = 0" +
              w.where + ")",
          w.params);
  }
  if (d.contains("state") && !d["state"].is_null() && d["state"] != "") {
    if (d["state"].is_array())
      f.in("o.state", d["state"], true);
    else
      f.add("o.state = ?", {actions::integerField(d, "state", 0)});
  }
  auto settle = d.value("settleState", json());
  if (settle.is_string() && settle == "unsettle")
    f.add("o.state >= 1 AND o.settle_state IN (0, 1)");
  else if (settle.is_array())
    f.in("o.settle_state", settle, true);
  if (actions::textField(d, "viewMode") == "settle") f.add("o.state >= 1 AND o.settle_state < 9");
  keyword(f, call.conn.dialect(), actions::keywordField(d), actions::textField(d, "keytype"));
  auto visible = OrderViewer::of(call).filter("o");
  f.where += visible.sql;
  f.params.insert(f.params.end(), visible.params.begin(), visible.params.end());
  return f;
}

// The finance create codes whose forms pick this kind's open orders.
std::vector<std::string> settlingCodes(const OrderKind& kind) {
  bool inflow = kind.type == "sales" || kind.type == "purchase-refund";
  return {inflow ? "receipt-orders-create" : "payment-orders-create", "chargeoff-orders-create"};
}

// The date order of the settlement pickers: ["orders_date", "asc"|"desc"], oldest first unless
// told otherwise; every other list is newest first.
std::string orderBy(const json& data, bool settle) {
  auto sort = actions::listField(data, "sortFields");
  bool ascending = settle;
  if (sort.size() == 2 && sort[0] == "orders_date" && sort[1].is_string())
    ascending = sort[1] == "asc";
  auto dir = ascending ? " ASC" : " DESC";
  return std::string(" ORDER BY o.orders_date") + dir + ", o._id" + dir;
}

}  // namespace

OrderQuery orderQuery(Call& call, const OrderKind& kind) {
  auto f = filterOf(call, kind);
  return {std::move(f.where), std::move(f.params)};
}

bool readsOrders(const Call& call, const OrderKind& kind) {
  if (call.member->allRights()) return true;
  if (call.member->holdsAny({kind.code("query"), kind.code("create"), kind.code("approve"),
                             kind.applyCode, "stock-into", "stock-out"}))
    return true;
  return actions::textField(call.data, "viewMode") == "settle" &&
         call.member->holdsAny(settlingCodes(kind));
}

std::vector<std::string> orderReaderCodes(const OrderKind& kind) {
  auto codes = settlingCodes(kind);
  codes.insert(codes.end(), {kind.code("query"), kind.code("create"), kind.code("approve"),
                             kind.applyCode, "stock-into", "stock-out"});
  return codes;
}

namespace {

// The version of the company's documents of a kind as the transaction sees it (table
// orders_version, -1 before the first write): the lists' counts are kept with it.
store::Statement ordersVersionRead(const std::string& companyId, const std::string& ordersType) {
  return {"SELECT version FROM orders_version WHERE company_id = ? AND orders_type = ?",
          {companyId, ordersType}};
}

int64_t ordersVersionOf(const store::Rows& answer) {
  return answer.empty() ? -1 : answer.front().integer("version");
}

// The version of the documents and the page, in one round trip.
std::vector<store::Statement> versionAndPage(const Call& call, const OrderKind& kind,
                                             const Filter& f) {
  auto page = actions::pagingOf(call.data);
  auto order = orderBy(call.data, actions::textField(call.data, "viewMode") == "settle");
  auto pageParams = f.params;
  pageParams.insert(pageParams.end(), {page.pageSize, page.offset()});
  return {ordersVersionRead(call.member->companyId, kind.type),
          {"SELECT o.* FROM orders o" + f.where + order + " LIMIT ? OFFSET ?", pageParams}};
}

}  // namespace

std::vector<store::Statement> listOrdersReads(const Call& call, const OrderKind& kind) {
  if (!readsOrders(call, kind)) return {};
  auto f = filterOf(call, kind);
  auto reads = versionAndPage(call, kind, f);
  if (f.planFollowsShape && call.conn.dialect() == store::Dialect::Postgres)
    reads.insert(reads.begin(), store::sql::planOnceStatement());
  return reads;
}

json listOrders(Call& call, const OrderKind& kind) {
  if (!readsOrders(call, kind)) throw err::forbidden();
  auto f = filterOf(call, kind);
  auto& counts = call.services.orderCounts;
  auto key = f.ownColumns ? store::CountCache::keyOf(f.where, f.params) : std::string();
  // The count, in the same snapshot as the page, only when none is kept for this version. A
  // page read in index order keeps its plan; a count, whose plan depends on how many rows the
  // values find, is planned for them.
  if (f.planFollowsShape) store::sql::planOnce(call.conn);
  auto answers = call.conn.queryAll(versionAndPage(call, kind, f));
  auto version = ordersVersionOf(answers[0]);
  auto total = key.empty() ? std::nullopt : counts.find(key, version);
  if (!total) {
    if (f.planFollowsShape) store::sql::planForTheirValues(call.conn);
    total =
        call.conn.queryOne("SELECT COUNT(*) AS n FROM orders o" + f.where, f.params)->integer("n");
    if (!key.empty()) counts.keep(key, version, *total);
  }
  // Written as text: a page of headers built as value trees cost more than reading them.
  std::string text = "{\"data\":[";
  for (const auto& r : answers[1]) {
    if (text.back() != '[') text += ',';
    appendOrderHeader(text, kind, r);
  }
  text += "],\"total\":";
  json_text::appendInteger(text, *total);
  text += '}';
  call.dataText = std::make_shared<const std::string>(std::move(text));
  return nullptr;
}

}  // namespace pelor::documents
