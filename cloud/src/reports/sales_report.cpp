// sales/report/getSalesStatsData and listSalesStatsDetail: the sales report grouped by
// customer, goods, category, brand or member over a period, and one of them (the target of a
// drill page) grouped a second way. Every row is answered: the page shows them without a pager.
#include <algorithm>
#include <type_traits>
#include <variant>

#include "actions/params.h"
#include "core/errors.h"
#include "core/json_text.h"
#include "core/money.h"
#include "core/text.h"
#include "reports/names.h"
#include "reports/report_actions.h"
#include "reports/sales_stats.h"
#include "services/services.h"
#include "settings/system_settings.h"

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

// Ids and names of rows grouped by `by` (a report type, or the detail's date grouping).
enum class Naming { Store, Member, Goods, Category, Brand, Day };

// A row of the answer: its key, name, figures, and the total its share and order are taken from.
struct Row {
  std::string key;
  std::variant<OrderFigures, GoodsFigures> figures;
  std::string name;
  int64_t total = 0;
};

Row orderRow(std::string key, const OrderFigures& f) {
  return {std::move(key), f, "", f.amount[0] - f.amount[1]};
}
Row goodsRow(std::string key, const GoodsFigures& f) {
  return {std::move(key), f, "", f.salesAmount - f.refundAmount};
}

struct Answering {
  bool costs;      // cost and profit are answered
  bool freeCosts;  // gifts and free lines count at their cost
};

// Answers are written as text, members in key order as a dumped object has them: a report
// holds a row per customer, tens of thousands of them, and as value trees they cost more than
// the figures.
class RowWriter {
 public:
  RowWriter(std::string& out, const Answering& how, Naming naming)
      : out_(out), how_(how), naming_(naming) {}

  void write(const Row& r, int64_t whole) {
    out_ += '{';
    names(r);
    if (const auto* f = std::get_if<OrderFigures>(&r.figures))
      order(*f, r, whole);
    else
      goods(std::get<GoodsFigures>(r.figures), r.total, whole);
    out_ += '}';
  }

 private:
  // The keys are this file's own plain names: written as they are, without the look for
  // characters to escape that a report's tens of thousands of rows would pay for each.
  void key(std::string_view k) {
    if (out_.back() != '{') out_ += ',';
    out_ += '"';
    out_ += k;
    out_ += "\":";
  }
  void text(std::string_view k, std::string_view v) {
    key(k);
    json_text::appendString(out_, v);
  }
  void fen(std::string_view k, int64_t tenths) {
    key(k);
    json_text::appendScaled(out_, tenths, 1);
  }
  void qty(std::string_view k, int64_t thousandths) {
    key(k);
    json_text::appendScaled(out_, thousandths, 3);
  }
  void percent(std::string_view k, int64_t part, int64_t whole) {
    key(k);
    json_text::appendScaled(out_, whole == 0 ? 0 : money::mulDiv(part, 10000, whole), 2);
  }

  // The members before "name", and "name".
  void names(const Row& r) {
    std::string_view id = r.key.empty() && naming_ != Naming::Store && naming_ != Naming::Member &&
                                  naming_ != Naming::Day
                              ? kNone
                              : std::string_view(r.key);
    text("_id", id);
    switch (naming_) {
      case Naming::Store:
      case Naming::Member:
        text("biz_id", r.key);
        text("biz_name", r.name);
        break;
      case Naming::Brand:
        text("brand_name", r.name);
        break;
      case Naming::Category:
        text("category_id", id);
        text("category_name", r.name);
        break;
      case Naming::Day:
        text("date", r.key);
        break;
      case Naming::Goods:
        text("goods_name", r.name);
        break;
    }
    text("name", r.name);
  }

  void side(std::string_view k, const OrderFigures& f, int i) {
    key(k);
    out_ += '{';
    fen("discount_amount", f.discount[i]);
    fen("extentfee_amount", f.fee[i]);
    fen("orders_amount", f.amount[i]);
    key("orders_count");
    json_text::appendInteger(out_, f.count[i]);
    out_ += '}';
  }

  // Cost and free cost as answered; false when costs are not answered.
  bool cost(int64_t& cost, int64_t freeCost) const {
    if (!how_.freeCosts) cost -= freeCost;
    return how_.costs;
  }

  void order(const OrderFigures& f, const Row& r, int64_t whole) {
    side("orders", f, 0);
    side("refund", f, 1);
    if (naming_ == Naming::Store) text("store_name", r.name);
    tail(r.total, f.cost, f.freeCost, whole, [&] {
      qty("total_count", f.qty);
      fen("total_discount_amount", f.discount[0] - f.discount[1]);
      fen("total_extentfee_amount", f.fee[0] - f.fee[1]);
      fen("total_goods_amount", f.goodsMoney[0] - f.goodsMoney[1]);
    });
  }

  void goods(const GoodsFigures& f, int64_t total, int64_t whole) {
    fen("refund_amount", f.refundAmount);
    qty("refund_count", f.refundQty);
    fen("sales_amount", f.salesAmount);
    qty("sales_count", f.salesQty);
    tail(total, f.cost, f.freeCost, whole, [&] { qty("total_count", f.salesQty - f.refundQty); });
  }

  // total_amount, the costs around the row's own totals (`middle`), and the share.
  template <typename Middle>
  void tail(int64_t total, int64_t costs, int64_t freeCost, int64_t whole, Middle middle) {
    fen("total_amount", total);
    bool answered = cost(costs, freeCost);
    if (answered) fen("total_cost_amount", costs);
    middle();
    if (answered) {
      fen("total_profit_amount", total - costs);
      percent("total_profit_rate", total - costs, total);
    }
    percent("total_rate", total, whole);
  }

  std::string& out_;
  const Answering& how_;
  Naming naming_;
};

// Goods figures folded into their category or brand.
ByKey<GoodsFigures> foldGoods(Call& call, const ByKey<GoodsFigures>& byGoods, Type type) {
  std::vector<std::string> ids;
  ids.reserve(byGoods.size());
  for (const auto& [id, _] : byGoods) ids.push_back(id);
  auto facts = goodsFacts(call.conn, call.member->companyId, std::move(ids));
  ByKey<GoodsFigures> out;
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

// The names of rows grouped by `naming`.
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
        names.emplace(id, std::move(facts.name));
      break;
    case Naming::Category:
      names = categoryNames(call.conn, company, keysOf(rows));
      break;
    case Naming::Brand:
      names = brandNames(call.conn, company, keysOf(rows));
      break;
    case Naming::Day:
      for (auto& r : rows) r.name = r.key;
      return;
  }
  for (auto& r : rows)
    if (auto it = names.find(r.key); it != names.end()) r.name = std::move(it->second);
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
// first; days in calendar order) and the list answer { data: [rows], total }.
void answer(Call& call, std::vector<Row> rows, Naming naming, const Answering& how) {
  auto keyword = actions::keywordField(call.data);
  int64_t whole = 0;
  for (const auto& r : rows) whole += r.total;
  if (!keyword.empty())
    std::erase_if(rows, [&](const Row& r) { return !text::containsFolded(r.name, keyword); });
  // Ordered by pointer: moving rows of some two hundred bytes cost more than comparing them.
  std::vector<const Row*> order;
  order.reserve(rows.size());
  for (const auto& r : rows) order.push_back(&r);
  std::sort(order.begin(), order.end(), [naming](const Row* a, const Row* b) {
    if (naming != Naming::Day && a->total != b->total) return a->total > b->total;
    return a->key < b->key;
  });
  std::string out = "{\"data\":[";
  RowWriter writer(out, how, naming);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i) out += ',';
    writer.write(*order[i], whole);
    // Room for the rest at the first row's size and a quarter more, as names and figures vary:
    // an answer of megabytes that outgrows its room is copied, into pages faulted in afresh.
    if (i == 0) out.reserve(out.size() + (rows.size() - 1) * (out.size() * 5 / 4 + 16) + 32);
  }
  out += "],\"total\":";
  json_text::appendInteger(out, static_cast<int64_t>(rows.size()));
  out += '}';
  call.dataText = std::make_shared<const std::string>(std::move(out));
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

// Whether the company counts gifts and free lines at no cost.
bool giftsCostNothing(Call& call) {
  return settings::settingOption(call.conn, call.member->companyId, "sales",
                                 "enableGiftZeroCost") == true;
}

Answering answeringFor(Call& call) {
  return {call.member->holdsAny({"sales-profit-report"}), !giftsCostNothing(call)};
}

template <typename Figures>
std::vector<Row> rowsOf(ByKey<Figures> figures) {
  std::vector<Row> rows;
  rows.reserve(figures.size());
  for (auto& [key, f] : figures) {
    if constexpr (std::is_same_v<Figures, OrderFigures>)
      rows.push_back(orderRow(key, f));
    else
      rows.push_back(goodsRow(key, f));
  }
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
  if (goodsLike(spec.type)) {
    auto figures = goodsFigures(call.conn, company, scope, drill ? GroupBy::All : GroupBy::Goods);
    if (!drill && spec.type != Type::Goods) figures = foldGoods(call, figures, spec.type);
    rows = rowsOf(std::move(figures));
  } else {
    auto by = drill ? GroupBy::All : spec.type == Type::Store ? GroupBy::Store : GroupBy::Member;
    rows = rowsOf(orderFigures(call.conn, company, scope, by));
  }
  if (drill) {
    // The summary of the target, named, even over a period without documents.
    if (rows.empty())
      rows.push_back(goodsLike(spec.type) ? goodsRow("", {}) : orderRow("", OrderFigures{}));
    bool emptyKey = spec.type == Type::Member ? targetId == kNoMember : targetId == kNone;
    rows.front().key = emptyKey ? "" : targetId;
  }
  auto naming = namingOf(spec.type);
  name(call, rows, naming);
  answer(call, std::move(rows), naming, how);
  return nullptr;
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
  auto rows = goodsLike(spec.type) || by == GroupBy::Goods
                  ? rowsOf(goodsFigures(call.conn, company, scope, by))
                  : rowsOf(orderFigures(call.conn, company, scope, by));
  name(call, rows, naming);
  answer(call, std::move(rows), naming, how);
  return nullptr;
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
