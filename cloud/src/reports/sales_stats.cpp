#include "reports/sales_stats.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/company_calendar.h"
#include "store/bulk.h"
#include "store/dialect.h"

namespace pelor::reports {
namespace {

// A goods filter longer than this is applied to the rows read instead of the statement.
constexpr std::size_t kGoodsInStatement = 512;
// Up to this many goods an index that holds only their key leads the read; more of them make up
// a large part of the period's rows, read faster in the order they are kept.
constexpr std::size_t kGoodsByIndex = 64;

struct Where {
  std::string sql;
  store::Params params;
  void add(const std::string& condition, const store::Params& values) {
    sql += " AND " + condition;
    params.insert(params.end(), values.begin(), values.end());
  }
};

// The scope's conditions other than goods, over a table whose period column is `period`.
Where whereOf(const std::string& companyId, const Scope& scope, const char* period, int64_t first,
              int64_t last) {
  Where w{std::string(" WHERE company_id = ? AND ") + period + " >= ? AND " + period + " <= ?",
          {companyId, first, last}};
  if (scope.storeId) w.add("store_id = ?", {*scope.storeId});
  if (scope.memberKey) w.add("member_key = ?", {*scope.memberKey});
  if (scope.own) w.add("(member_key = ? OR maker_uid = ?)", {scope.own->first, scope.own->second});
  return w;
}

const char* keyColumn(GroupBy by) {
  switch (by) {
    case GroupBy::Store:
      return "store_id";
    case GroupBy::Member:
      return "member_key";
    case GroupBy::Goods:
      return "goods_id";
    case GroupBy::Day:
      return "day";
    case GroupBy::All:
      break;
  }
  return "''";
}

std::string groupBy(GroupBy by, const char* more) {
  std::string keys = by == GroupBy::All ? "" : keyColumn(by);
  if (*more) keys += (keys.empty() ? "" : ", ") + std::string(more);
  return keys.empty() ? "" : " GROUP BY " + keys;
}

// SQLite groups by sorting every row it read; adding the rows up in a map costs a fraction of
// that. PostgreSQL groups in the server and sends the groups only.
bool groupsInSql(store::Connection& conn) { return conn.dialect() == store::Dialect::Postgres; }

// The figure columns of a read: each expression summed when the statement groups.
std::string figureColumns(std::span<const char* const> expressions, bool summed) {
  std::string out;
  for (const auto* e : expressions) {
    if (!out.empty()) out += ", ";
    out += summed ? std::string("CAST(SUM(") + e + ") AS BIGINT)" : e;
  }
  return out;
}

// The figures of a key, added to as rows are read.
template <typename Figures>
Figures& entry(ByKey<Figures>& out, std::string_view key) {
  auto it = out.find(key);
  if (it == out.end()) it = out.emplace(std::string(key), Figures{}).first;
  return it->second;
}

// The grouping key of a row whose first column is the key; consecutive rows of a day share
// its text.
class KeyReader {
 public:
  explicit KeyReader(GroupBy by) : by_(by) {}
  std::string_view operator()(const store::RowView& r) {
    if (by_ != GroupBy::Day) return r.textAt(0);
    auto day = r.integerAt(0);
    if (day != day_ || text_.empty()) {
      day_ = day;
      text_ = calendar::dayText(day);
    }
    return text_;
  }

 private:
  GroupBy by_;
  int64_t day_ = 0;
  std::string text_;
};

// A stretch of periods read from the day or the month totals, added (sign 1) or taken away (−1).
struct Stretch {
  bool months;
  int64_t first, last;
  int sign;
};

// The first and last day with figures booked.
using Booked = DayRange;

// Days of [first, last] that can hold figures.
int64_t bookedDays(int64_t first, int64_t last, const Booked& booked) {
  return std::max<int64_t>(0, std::min(last, booked.last) - std::max(first, booked.first) + 1);
}

// How a period is read: its whole months from the month totals; a month it holds in part as
// its days in the period, or as the whole month less its days outside the period when fewer of
// those hold figures (a year that ends today reads the current month whole, since its days to
// come hold nothing). A month read costs about as much as one day.
std::vector<Stretch> readPlan(const DayRange& r, const Booked& booked) {
  std::vector<Stretch> plan, less;
  for (auto m = calendar::monthOf(r.first); m <= calendar::monthOf(r.last);
       m = calendar::nextMonth(m)) {
    auto first = calendar::firstDayOf(m), last = calendar::lastDayOf(m);
    auto a = std::max(r.first, first), b = std::min(r.last, last);
    bool whole = a == first && b == last;
    auto outside = bookedDays(first, a - 1, booked) + bookedDays(b + 1, last, booked);
    if (!whole && outside + 1 >= bookedDays(a, b, booked)) {
      plan.push_back({false, a, b, 1});
      continue;
    }
    if (!plan.empty() && plan.back().months && calendar::nextMonth(plan.back().last) == m)
      plan.back().last = m;
    else
      plan.push_back({true, m, m, 1});
    for (auto [from, to] : {std::pair{first, a - 1}, std::pair{b + 1, last}})
      if (bookedDays(from, to, booked) > 0) less.push_back({false, from, to, -1});
  }
  plan.insert(plan.end(), less.begin(), less.end());
  return plan;
}

// A table of goods figures: its period column, its figures, the column that tells refunds
// from sales when each row holds one side (null: the figures are in GoodsFigures order), and
// the indexes a narrow scope reads through (null: none); an index that holds every column read
// leads any goods filter of the statement.
struct GoodsTable {
  const char* name;
  const char* period;
  std::span<const char* const> figures;
  const char* side;
  const char* goodsIndex;
  bool goodsIndexCovers;
  const char* storeIndex;
};

// A row of each order's goods holds one side: its figures are summed per side, four sums where
// sums of each figure picked by side would take six and a choice per row.
constexpr std::array<const char*, 4> kFactFigures = {"amount", "qty", "cost", "free_cost"};
const GoodsTable kFacts{
    "sales_stats_goods",      "day", kFactFigures, "refund", "sales_stats_goods_goods", true,
    "sales_stats_goods_store"};
constexpr std::array<const char*, 6> kTotals = {"sales_amount", "sales_qty", "refund_amount",
                                                "refund_qty",   "cost",      "free_cost"};
const GoodsTable kDays{"sales_goods_day",       "day", kTotals, nullptr,
                       "sales_goods_day_goods", false, nullptr};
const GoodsTable kMonths{"sales_goods_month",       "month", kTotals, nullptr,
                         "sales_goods_month_goods", false,   nullptr};
// The same totals of the whole company, for scopes without a member.
const GoodsTable kCompanyDays{"sales_goods_total_day",       "day", kTotals, nullptr,
                              "sales_goods_total_day_goods", true,  nullptr};
const GoodsTable kCompanyMonths{"sales_goods_total_month",       "month", kTotals, nullptr,
                                "sales_goods_total_month_goods", true,    nullptr};

// The figures of a row read from `table`, whose figure columns start at `at`, times `sign`.
GoodsFigures goodsFiguresOf(const GoodsTable& table, const store::RowView& r, std::size_t at,
                            int64_t sign) {
  auto f = [&](std::size_t i) { return sign * r.integerAt(at + i); };
  if (!table.side) return {f(0), f(1), f(2), f(3), f(4), f(5)};
  // Costs are net: a refund's take them back.
  if (r.integerAt(at - 1) != 0) return {0, 0, f(0), f(1), -f(2), -f(3)};
  return {f(0), f(1), 0, 0, f(2), f(3)};
}

// Adds the goods figures of one table over one stretch of its periods into `out`, or takes
// them away (sign −1).
void addGoods(store::Connection& conn, const std::string& companyId, const Scope& scope, GroupBy by,
              const GoodsTable& table, int64_t first, int64_t last, ByKey<GoodsFigures>& out,
              int sign = 1) {
  auto w = whereOf(companyId, scope, table.period, first, last);
  const auto* goods = scope.goodsIds ? &*scope.goodsIds : nullptr;
  if (goods && goods->empty()) return;
  bool inStatement = goods && goods->size() <= kGoodsInStatement;
  bool byGoods = inStatement && (table.goodsIndexCovers || goods->size() <= kGoodsByIndex);
  const char* index = scope.storeId && table.storeIndex ? table.storeIndex
                      : byGoods                         ? table.goodsIndex
                                                        : nullptr;
  bool summed = groupsInSql(conn);
  // The goods of a row are read only when the filter is applied to the rows read.
  bool filtered = goods && !inStatement;
  std::string select = std::string("SELECT ") + keyColumn(by) + ", " +
                       (filtered ? "goods_id" : "''") + ", " + (table.side ? table.side : "0") +
                       ", " + figureColumns(table.figures, summed) + " FROM " + table.name +
                       (index ? store::sql::indexedBy(conn.dialect(), index) : "") + w.sql;
  std::string more = filtered ? "goods_id" : "";
  if (table.side) more += (more.empty() ? "" : ", ") + std::string(table.side);
  auto tail = summed ? groupBy(by, more.c_str()) : "";
  KeyReader key(by);
  auto add = [&](const store::RowView& r) {
    if (filtered && !goods->count(std::string(r.textAt(1)))) return;
    entry(out, key(r)) += goodsFiguresOf(table, r, 3, sign);
  };
  if (inStatement)
    store::bulk::forEachIn(conn, select + " AND goods_id", w.params, {goods->begin(), goods->end()},
                           tail, add);
  else
    conn.forEach(select + tail, w.params, add);
}

// The first and last day of the company's day totals in `table`.
Booked bookedIn(store::Connection& conn, const std::string& companyId, const GoodsTable& table) {
  // One bound per subquery: SQLite reads a lone MIN or MAX from the end of an index.
  auto bound = [&](const char* f) {
    return std::string("(SELECT ") + f + "(day) FROM " + table.name + " WHERE company_id = ?)";
  };
  auto span = conn.queryOne("SELECT " + bound("MIN") + " AS first, " + bound("MAX") + " AS last",
                            {companyId, companyId});
  return {span->integer("first"), span->integer("last")};
}

constexpr std::array<const char*, 7> kOrderFigures = {"amount", "goods_money", "discount", "fee",
                                                      "qty",    "cost",        "free_cost"};

}  // namespace

ByKey<OrderFigures> orderFigures(store::Connection& conn, const std::string& companyId,
                                 const Scope& scope, GroupBy by) {
  store::sql::planForTheirValues(conn);
  // Only the orders know their customer; the rest is summed from the days' totals, whose rows
  // that went back to no order hold nothing.
  bool perOrder = scope.storeId || by == GroupBy::Store;
  auto w = whereOf(companyId, scope, "day", scope.days.first, scope.days.last);
  if (!perOrder) w.add("orders <> 0", {});
  bool summed = groupsInSql(conn);
  // Everyone's sums by customer are added up in customer order, as an index holds them; a
  // member's orders are read from the table, where hashing them costs less than sorting them.
  if (summed && by == GroupBy::Store && !scope.memberKey && !scope.own)
    store::sql::preferSortedGroups(conn);
  const char* count = perOrder ? (summed ? "COUNT(*), " : "1, ")
                               : (summed ? "CAST(SUM(orders) AS BIGINT), " : "orders, ");
  auto sql =
      std::string("SELECT ") + keyColumn(by) + ", refund, " + count +
      figureColumns(kOrderFigures, summed) +
      (perOrder ? " FROM sales_stats_order" : " FROM sales_orders_day") +
      (scope.storeId ? store::sql::indexedBy(conn.dialect(), "sales_stats_order_store") : "") +
      w.sql + (summed ? groupBy(by, "refund") : "");
  ByKey<OrderFigures> out;
  KeyReader key(by);
  conn.forEach(sql, w.params, [&](const store::RowView& r) {
    auto side = r.integerAt(1) != 0 ? 1 : 0;
    int64_t sign = side ? -1 : 1;
    auto& f = entry(out, key(r));
    f.count[side] += r.integerAt(2);
    f.amount[side] += r.integerAt(3);
    f.goodsMoney[side] += r.integerAt(4);
    f.discount[side] += r.integerAt(5);
    f.fee[side] += r.integerAt(6);
    f.qty += sign * r.integerAt(7);
    f.cost += sign * r.integerAt(8);
    f.freeCost += sign * r.integerAt(9);
  });
  return out;
}

ByKey<GoodsFigures> goodsFigures(store::Connection& conn, const std::string& companyId,
                                 const Scope& scope, GroupBy by) {
  store::sql::planForTheirValues(conn);
  ByKey<GoodsFigures> out;
  const auto& days = scope.days;
  // Without a member, the company's totals hold the same figures in fewer rows.
  bool everyone = !scope.memberKey && !scope.own;
  const auto& dayTable = everyone ? kCompanyDays : kDays;
  const auto& monthTable = everyone ? kCompanyMonths : kMonths;
  // A customer is known only to the facts of each order's goods.
  if (scope.storeId || by == GroupBy::Store) {
    addGoods(conn, companyId, scope, by, kFacts, days.first, days.last, out);
  } else if (by == GroupBy::Day) {
    addGoods(conn, companyId, scope, by, dayTable, days.first, days.last, out);
  } else {
    for (const auto& s : readPlan(days, bookedIn(conn, companyId, dayTable)))
      addGoods(conn, companyId, scope, by, s.months ? monthTable : dayTable, s.first, s.last, out,
               s.sign);
  }
  std::erase_if(out, [](const auto& kv) { return kv.second.empty(); });
  return out;
}

}  // namespace pelor::reports
