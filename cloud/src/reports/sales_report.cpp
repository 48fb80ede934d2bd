// sales/report/getSalesStatsData and listSalesStatsDetail: the sales report grouped by
// customer, goods, category, brand or member over a period, and one of them (the target of a
// drill page) grouped a second way. Every row is answered: the page shows them without a pager.
#include <algorithm>

#include "actions/params.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"
#include "reports/names.h"
#include "reports/report_actions.h"
#include "reports/sales_stats.h"
#include "services/services.h"

namespace pelor::reports {
namespace {

using actions::Call;
using nlohmann::json;

enum class Type { Store, Goods, Category, Brand, Member };

struct TypeSpec {
  Type type;
  const char* name;
  const char* code;
};
constexpr TypeSpec kTypes[] = {{Type::Store, "store", "sales-store-report"},
                               {Type::Goods, "goods", "sales-goods-report"},
                               {Type::Category, "category", "sales-category-report"},
                               {Type::Brand, "brand", "sales-brand-report"},
                               {Type::Member, "member", "sales-member-report"}};

// The id of a row whose key is empty: lines without goods, goods without category or brand.
// A member row keeps its empty id; the page opens it as "creator".
constexpr const char* kNone = "none";
constexpr const char* kNoMember = "creator";

bool goodsLike(Type t) { return t == Type::Goods || t == Type::Category || t == Type::Brand; }

const TypeSpec& typeOf(Call& call) {
  auto name = actions::textField(call.data, "type");
  if (name.empty()) name = "store";
  for (const auto& spec : kTypes)
    if (name == spec.name) {
      if (!call.member->holdsAny({spec.code})) throw err::forbidden();
      return spec;
    }
  throw err::badParam("参数格式错误: type");
}

// A row's figures: the answer's fields, and what its share and order are taken from.
struct Row {
  std::string key;
  json out;
  int64_t total = 0;
  std::string name;
};

struct Answering {
  bool costs;      // cost and profit are answered
  bool freeCosts;  // gifts and free lines count at their cost
};

json fen(int64_t tenths) { return money::storedToFen(tenths); }
json qty(int64_t thousandths) { return money::storedToQty(thousandths); }
json percent(int64_t part, int64_t whole) {
  return money::toJson(whole == 0 ? 0 : money::mulDiv(part, 10000, whole), 2);
}

void addCosts(json& out, const Answering& how, int64_t amount, int64_t cost, int64_t freeCost) {
  if (!how.costs) return;
  if (!how.freeCosts) cost -= freeCost;
  out["total_cost_amount"] = fen(cost);
  out["total_profit_amount"] = fen(amount - cost);
  out["total_profit_rate"] = percent(amount - cost, amount);
}

Row orderRow(const std::string& key, const OrderFigures& f, const Answering& how) {
  auto side = [&](int i) {
    return json{{"orders_amount", fen(f.amount[i])},
                {"orders_count", f.count[i]},
                {"discount_amount", fen(f.discount[i])},
                {"extentfee_amount", fen(f.fee[i])}};
  };
  auto total = f.amount[0] - f.amount[1];
  json out = {{"orders", side(0)},
              {"refund", side(1)},
              {"total_amount", fen(total)},
              {"total_goods_amount", fen(f.goodsMoney[0] - f.goodsMoney[1])},
              {"total_discount_amount", fen(f.discount[0] - f.discount[1])},
              {"total_extentfee_amount", fen(f.fee[0] - f.fee[1])},
              {"total_count", qty(f.qty)}};
  addCosts(out, how, total, f.cost, f.freeCost);
  return {key, std::move(out), total, ""};
}

Row goodsRow(const std::string& key, const GoodsFigures& f, const Answering& how) {
  auto total = f.salesAmount - f.refundAmount;
  json out = {
      {"sales_amount", fen(f.salesAmount)},   {"sales_count", qty(f.salesQty)},
      {"refund_amount", fen(f.refundAmount)}, {"refund_count", qty(f.refundQty)},
      {"total_amount", fen(total)},           {"total_count", qty(f.salesQty - f.refundQty)}};
  addCosts(out, how, total, f.cost, f.freeCost);
  return {key, std::move(out), total, ""};
}

// Goods figures folded into their category or brand.
std::unordered_map<std::string, GoodsFigures> foldGoods(
    Call& call, const std::unordered_map<std::string, GoodsFigures>& byGoods, Type type) {
  std::vector<std::string> ids;
  for (const auto& [id, _] : byGoods) ids.push_back(id);
  auto facts = goodsFacts(call.conn, call.member->companyId, std::move(ids));
  std::unordered_map<std::string, GoodsFigures> out;
  for (const auto& [id, g] : byGoods) {
    auto it = facts.find(id);
    std::string key;
    if (it != facts.end())
      key = type == Type::Category ? it->second.categoryId : it->second.brandId;
    out[key] += g;
  }
  return out;
}

std::vector<std::string> keysOf(const std::vector<Row>& rows) {
  std::vector<std::string> keys;
  for (const auto& r : rows)
    if (!r.key.empty()) keys.push_back(r.key);
  return keys;
}

// Ids and names of rows grouped by `by` (a report type, or the detail's date grouping).
enum class Naming { Store, Member, Goods, Category, Brand, Day };

void name(Call& call, std::vector<Row>& rows, Naming naming) {
  const auto& company = call.member->companyId;
  Names names;
  switch (naming) {
    case Naming::Store:
      names = storeNames(call.conn, company, keysOf(rows));
      break;
    case Naming::Member:
      names = memberNames(call.conn, company, keysOf(rows));
      break;
    case Naming::Goods:
      for (auto& [id, facts] : goodsFacts(call.conn, company, keysOf(rows)))
        names.emplace(id, facts.name);
      break;
    case Naming::Category:
      names = categoryNames(call.conn, company, keysOf(rows));
      break;
    case Naming::Brand:
      names = brandNames(call.conn, company, keysOf(rows));
      break;
    case Naming::Day:
      break;
  }
  for (auto& r : rows) {
    auto& out = r.out;
    if (naming == Naming::Day) {
      r.name = r.key;
      out["_id"] = r.key;
      out["date"] = r.key;
      out["name"] = r.key;
      continue;
    }
    auto it = names.find(r.key);
    r.name = it == names.end() ? "" : it->second;
    out["name"] = r.name;
    switch (naming) {
      case Naming::Store:
        out["_id"] = r.key;
        out["biz_id"] = r.key;
        out["biz_name"] = r.name;
        out["store_name"] = r.name;
        break;
      case Naming::Member:
        out["_id"] = r.key;
        out["biz_id"] = r.key;
        out["biz_name"] = r.name;
        break;
      case Naming::Goods:
        out["_id"] = r.key.empty() ? kNone : r.key;
        out["goods_name"] = r.name;
        break;
      case Naming::Category:
        out["_id"] = r.key.empty() ? kNone : r.key;
        out["category_id"] = out["_id"];
        out["category_name"] = r.name;
        break;
      case Naming::Brand:
        out["_id"] = r.key.empty() ? kNone : r.key;
        out["brand_name"] = r.name;
        break;
      case Naming::Day:
        break;
    }
  }
}

Naming namingOf(Type t) {
  switch (t) {
    case Type::Store:
      return Naming::Store;
    case Type::Member:
      return Naming::Member;
    case Type::Goods:
      return Naming::Goods;
    case Type::Category:
      return Naming::Category;
    case Type::Brand:
      return Naming::Brand;
  }
  return Naming::Store;
}

// Shares of the whole (before a keyword narrows the rows), the keyword, the order (largest
// first; days in calendar order) and the list answer.
json answer(std::vector<Row> rows, Naming naming, const std::string& keyword) {
  int64_t whole = 0;
  for (const auto& r : rows) whole += r.total;
  auto needle = text::lower(keyword);
  std::vector<Row> kept;
  for (auto& r : rows) {
    if (!needle.empty() && text::lower(r.name).find(needle) == std::string::npos) continue;
    r.out["total_rate"] = percent(r.total, whole);
    kept.push_back(std::move(r));
  }
  std::sort(kept.begin(), kept.end(), [naming](const Row& a, const Row& b) {
    if (naming != Naming::Day && a.total != b.total) return a.total > b.total;
    return a.key < b.key;
  });
  json data = json::array();
  for (auto& r : kept) data.push_back(std::move(r.out));
  auto total = static_cast<int64_t>(data.size());
  return {{"data", std::move(data)}, {"total", total}};
}

// What the call counts: its period, and only the caller's documents without the right to all.
Scope baseScope(Call& call) {
  Scope s;
  s.days = requestedDays(call.data, call.services.clock.nowMs());
  if (!call.member->holdsAny({"sales-report-all"}))
    s.own = std::pair{call.member->memberId, call.userId()};
  return s;
}

// Narrows the scope to a drill page's target.
void target(Call& call, Scope& scope, Type type, const std::string& id) {
  if (id.empty() || id.size() > 64) throw err::badParam("参数格式错误: targetId");
  const auto& company = call.member->companyId;
  auto key = goodsLike(type) && id == kNone ? std::string() : id;
  switch (type) {
    case Type::Store:
      scope.storeId = id;
      break;
    case Type::Member:
      scope.memberKey = id == kNoMember ? std::string() : id;
      break;
    case Type::Goods:
      scope.goodsIds = std::unordered_set<std::string>{key};
      break;
    case Type::Category:
      scope.goodsIds = goodsOfCategory(call.conn, company, key);
      break;
    case Type::Brand:
      scope.goodsIds = goodsOfBrand(call.conn, company, key);
      break;
  }
}

// Whether the company counts gifts and free lines at no cost (setting sales.enableGiftZeroCost).
bool giftsCostNothing(Call& call) {
  auto r = call.conn.queryOne(
      "SELECT data FROM setting WHERE company_id = ? AND kind = 'setting' AND name = 'sales'",
      {call.member->companyId});
  auto data = r ? json::parse(r->text("data"), nullptr, false) : json();
  auto flag = data.is_object() ? data.value("enableGiftZeroCost", json(false)) : json(false);
  return flag.is_boolean() ? flag.get<bool>() : flag == 1;
}

Answering answeringFor(Call& call) {
  return {call.member->holdsAny({"sales-profit-report"}), !giftsCostNothing(call)};
}

template <typename Figures, typename Make>
std::vector<Row> rowsOf(const std::unordered_map<std::string, Figures>& figures, Make make) {
  std::vector<Row> rows;
  rows.reserve(figures.size());
  for (const auto& [key, f] : figures) rows.push_back(make(key, f));
  return rows;
}

json getSalesStatsData(Call& call) {
  const auto& spec = typeOf(call);
  auto scope = baseScope(call);
  auto targetId = actions::textField(call.data, "targetId");
  bool drill = !targetId.empty();
  if (drill) target(call, scope, spec.type, targetId);
  auto how = answeringFor(call);
  const auto& company = call.member->companyId;
  std::vector<Row> rows;
  auto makeOrder = [&](const std::string& k, const OrderFigures& f) { return orderRow(k, f, how); };
  auto makeGoods = [&](const std::string& k, const GoodsFigures& f) { return goodsRow(k, f, how); };
  if (goodsLike(spec.type)) {
    auto figures = goodsFigures(call.conn, company, scope, drill ? GroupBy::All : GroupBy::Goods);
    if (!drill && spec.type != Type::Goods) figures = foldGoods(call, figures, spec.type);
    rows = rowsOf(figures, makeGoods);
  } else {
    auto by = drill ? GroupBy::All : spec.type == Type::Store ? GroupBy::Store : GroupBy::Member;
    rows = rowsOf(orderFigures(call.conn, company, scope, by), makeOrder);
  }
  if (drill) {
    // The summary of the target, named, even over a period without documents.
    if (rows.empty())
      rows.push_back(goodsLike(spec.type) ? goodsRow("", {}, how)
                                          : orderRow("", OrderFigures{}, how));
    bool emptyKey = spec.type == Type::Member ? targetId == kNoMember : targetId == kNone;
    rows.front().key = emptyKey ? "" : targetId;
  }
  auto naming = namingOf(spec.type);
  name(call, rows, naming);
  return answer(std::move(rows), naming, text::trim(actions::textField(call.data, "keyword")));
}

json listSalesStatsDetail(Call& call) {
  const auto& spec = typeOf(call);
  auto scope = baseScope(call);
  target(call, scope, spec.type, actions::textField(call.data, "targetId"));
  auto groupBy = actions::textField(call.data, "groupBy");
  auto how = answeringFor(call);
  const auto& company = call.member->companyId;
  // Which second groupings each page offers.
  bool allowed = groupBy == "date" || (groupBy == "goods" && !goodsLike(spec.type)) ||
                 (groupBy == "store" && spec.type != Type::Store);
  if (!allowed) throw err::badParam("参数格式错误: groupBy");
  auto by = groupBy == "date" ? GroupBy::Day : groupBy == "goods" ? GroupBy::Goods : GroupBy::Store;
  auto naming = groupBy == "date"    ? Naming::Day
                : groupBy == "goods" ? Naming::Goods
                                     : Naming::Store;
  std::vector<Row> rows;
  if (goodsLike(spec.type) || by == GroupBy::Goods)
    rows = rowsOf(goodsFigures(call.conn, company, scope, by),
                  [&](const std::string& k, const GoodsFigures& f) { return goodsRow(k, f, how); });
  else
    rows = rowsOf(orderFigures(call.conn, company, scope, by),
                  [&](const std::string& k, const OrderFigures& f) { return orderRow(k, f, how); });
  name(call, rows, naming);
  return answer(std::move(rows), naming, text::trim(actions::textField(call.data, "keyword")));
}

}  // namespace

void registerSalesReportActions(actions::ActionTable& table) {
  std::vector<std::string> codes;
  for (const auto& spec : kTypes) codes.emplace_back(spec.code);
  table.add("sales/report/getSalesStatsData", actions::anyOf(codes), actions::Tx::Read,
            getSalesStatsData);
  table.add("sales/report/listSalesStatsDetail", actions::anyOf(codes), actions::Tx::Read,
            listSalesStatsDetail);
}

}  // namespace pelor::reports
