#include "reports/sales_stats.h"

#include <algorithm>
#include <vector>

#include "store/bulk.h"

namespace pelor::reports {
namespace {

// A goods filter longer than this is applied to the grouped rows instead of the statement.
constexpr std::size_t kGoodsInStatement = 512;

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

// The grouping key of a row whose first column is the key.
std::string keyOf(store::Row& r, GroupBy by) {
  return by == GroupBy::Day ? dayText(r.integerAt(0)) : r.takeText(0);
}

std::string groupBy(GroupBy by, const char* more) {
  std::string keys = by == GroupBy::All ? "" : keyColumn(by);
  if (*more) keys += (keys.empty() ? "" : ", ") + std::string(more);
  return keys.empty() ? "" : " GROUP BY " + keys;
}

// Whole months of a period, and the days before and after them.
struct Split {
  std::optional<DayRange> head, tail;
  std::optional<std::pair<int64_t, int64_t>> months;
};

int64_t previousMonth(int64_t month) { return month % 100 == 1 ? month - 89 : month - 1; }

Split splitByMonths(const DayRange& r) {
  auto from = monthOf(r.first), to = monthOf(r.last);
  if (firstDayOf(from) != r.first) from = nextMonth(from);
  if (lastDayOf(to) != r.last) to = previousMonth(to);
  if (from > to) return {r, std::nullopt, std::nullopt};
  Split s;
  s.months = {from, to};
  if (r.first < firstDayOf(from)) s.head = DayRange{r.first, firstDayOf(from) - 1};
  if (lastDayOf(to) < r.last) s.tail = DayRange{lastDayOf(to) + 1, r.last};
  return s;
}

constexpr const char* kTotalsSums =
    "CAST(SUM(sales_amount) AS BIGINT), CAST(SUM(sales_qty) AS BIGINT), CAST(SUM(refund_amount) "
    "AS BIGINT), CAST(SUM(refund_qty) AS BIGINT), CAST(SUM(cost) AS BIGINT), CAST(SUM(free_cost) "
    "AS BIGINT)";
constexpr const char* kFactSums =
    "CAST(SUM(CASE WHEN refund = 0 THEN amount ELSE 0 END) AS BIGINT), CAST(SUM(CASE WHEN refund "
    "= 0 THEN qty ELSE 0 END) AS BIGINT), CAST(SUM(CASE WHEN refund = 1 THEN amount ELSE 0 END) "
    "AS BIGINT), CAST(SUM(CASE WHEN refund = 1 THEN qty ELSE 0 END) AS BIGINT), CAST(SUM(CASE "
    "WHEN refund = 1 THEN -cost ELSE cost END) AS BIGINT), CAST(SUM(CASE WHEN refund = 1 THEN "
    "-free_cost ELSE free_cost END) AS BIGINT)";

// Adds the goods sums of one table over one stretch of its periods into `out`.
void addGoods(store::Connection& conn, const std::string& companyId, const Scope& scope, GroupBy by,
              const char* table, const char* period, int64_t first, int64_t last, const char* sums,
              std::unordered_map<std::string, GoodsFigures>& out) {
  auto w = whereOf(companyId, scope, period, first, last);
  const auto* goods = scope.goodsIds ? &*scope.goodsIds : nullptr;
  std::string select = std::string("SELECT ") + keyColumn(by) + ", " + (goods ? "goods_id" : "''") +
                       ", " + sums + " FROM " + table + w.sql;
  auto tail = groupBy(by, goods ? "goods_id" : "");
  store::Rows rows;
  if (goods && goods->size() <= kGoodsInStatement)
    rows = store::bulk::queryIn(conn, select + " AND goods_id", w.params,
                                {goods->begin(), goods->end()}, tail);
  else if (!goods || !goods->empty())
    rows = conn.query(select + tail, w.params);
  for (auto& r : rows) {
    if (goods && !goods->count(r.takeText(1))) continue;
    GoodsFigures g{r.integerAt(2), r.integerAt(3), r.integerAt(4),
                   r.integerAt(5), r.integerAt(6), r.integerAt(7)};
    if (!g.empty()) out[keyOf(r, by)] += g;
  }
}

}  // namespace

std::unordered_map<std::string, OrderFigures> orderFigures(store::Connection& conn,
                                                           const std::string& companyId,
                                                           const Scope& scope, GroupBy by) {
  auto w = whereOf(companyId, scope, "day", scope.days.first, scope.days.last);
  std::unordered_map<std::string, OrderFigures> out;
  for (auto& r : conn.query(
           std::string("SELECT ") + keyColumn(by) +
               ", refund, COUNT(*), CAST(SUM(amount) AS BIGINT), CAST(SUM(goods_money) AS "
               "BIGINT), CAST(SUM(discount) AS BIGINT), CAST(SUM(fee) AS BIGINT), CAST(SUM(qty) "
               "AS BIGINT), CAST(SUM(cost) AS BIGINT), CAST(SUM(free_cost) AS BIGINT) FROM "
               "sales_stats_order" +
               w.sql + groupBy(by, "refund"),
           w.params)) {
    auto side = r.integerAt(1) != 0 ? 1 : 0;
    int64_t sign = side ? -1 : 1;
    auto& f = out[keyOf(r, by)];
    f.count[side] += r.integerAt(2);
    f.amount[side] += r.integerAt(3);
    f.goodsMoney[side] += r.integerAt(4);
    f.discount[side] += r.integerAt(5);
    f.fee[side] += r.integerAt(6);
    f.qty += sign * r.integerAt(7);
    f.cost += sign * r.integerAt(8);
    f.freeCost += sign * r.integerAt(9);
  }
  return out;
}

std::unordered_map<std::string, GoodsFigures> goodsFigures(store::Connection& conn,
                                                           const std::string& companyId,
                                                           const Scope& scope, GroupBy by) {
  std::unordered_map<std::string, GoodsFigures> out;
  const auto& days = scope.days;
  // A customer is known only to the facts of each order's goods.
  if (scope.storeId || by == GroupBy::Store) {
    addGoods(conn, companyId, scope, by, "sales_stats_goods", "day", days.first, days.last,
             kFactSums, out);
    return out;
  }
  if (by == GroupBy::Day) {
    addGoods(conn, companyId, scope, by, "sales_goods_day", "day", days.first, days.last,
             kTotalsSums, out);
    return out;
  }
  auto split = splitByMonths(days);
  for (const auto& part : {split.head, split.tail})
    if (part)
      addGoods(conn, companyId, scope, by, "sales_goods_day", "day", part->first, part->last,
               kTotalsSums, out);
  if (split.months)
    addGoods(conn, companyId, scope, by, "sales_goods_month", "month", split.months->first,
             split.months->second, kTotalsSums, out);
  return out;
}

}  // namespace pelor::reports
