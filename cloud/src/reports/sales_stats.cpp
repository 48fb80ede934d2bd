#include "reports/sales_stats.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "store/bulk.h"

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
      text_ = dayText(day);
    }
    return text_;
  }

 private:
  GroupBy by_;
  int64_t day_ = 0;
  std::string text_;
};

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

// A table of goods figures: its period column, its figures in GoodsFigures order, and the
// indexes a narrow scope reads through (null: none); an index that holds every column read
// leads any goods filter of the statement.
struct GoodsTable {
  const char* name;
  const char* period;
  std::array<const char*, 6> figures;
  const char* goodsIndex;
  bool goodsIndexCovers;
  const char* storeIndex;
};

const GoodsTable kFacts{
    "sales_stats_goods",
    "day",
    {"CASE WHEN refund = 0 THEN amount ELSE 0 END", "CASE WHEN refund = 0 THEN qty ELSE 0 END",
     "CASE WHEN refund = 1 THEN amount ELSE 0 END", "CASE WHEN refund = 1 THEN qty ELSE 0 END",
     "CASE WHEN refund = 1 THEN -cost ELSE cost END",
     "CASE WHEN refund = 1 THEN -free_cost ELSE free_cost END"},
    "sales_stats_goods_goods",
    true,
    "sales_stats_goods_store"};
constexpr std::array<const char*, 6> kTotals = {"sales_amount", "sales_qty", "refund_amount",
                                                "refund_qty",   "cost",      "free_cost"};
const GoodsTable kDays{"sales_goods_day", "day", kTotals, "sales_goods_day_goods", false, nullptr};
const GoodsTable kMonths{"sales_goods_month",       "month", kTotals,
                         "sales_goods_month_goods", false,   nullptr};
// The same totals of the whole company, for scopes without a member.
const GoodsTable kCompanyDays{"sales_goods_total_day",       "day", kTotals,
                              "sales_goods_total_day_goods", true,  nullptr};
const GoodsTable kCompanyMonths{"sales_goods_total_month",       "month", kTotals,
                                "sales_goods_total_month_goods", true,    nullptr};

// Adds the goods figures of one table over one stretch of its periods into `out`.
void addGoods(store::Connection& conn, const std::string& companyId, const Scope& scope, GroupBy by,
              const GoodsTable& table, int64_t first, int64_t last, ByKey<GoodsFigures>& out) {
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
                       (filtered ? "goods_id" : "''") + ", " +
                       figureColumns(table.figures, summed) + " FROM " + table.name +
                       (index ? store::sql::indexedBy(conn.dialect(), index) : "") + w.sql;
  auto tail = summed ? groupBy(by, filtered ? "goods_id" : "") : "";
  KeyReader key(by);
  auto add = [&](const store::RowView& r) {
    if (filtered && !goods->count(std::string(r.textAt(1)))) return;
    entry(out, key(r)) += GoodsFigures{r.integerAt(2), r.integerAt(3), r.integerAt(4),
                                       r.integerAt(5), r.integerAt(6), r.integerAt(7)};
  };
  if (inStatement)
    store::bulk::forEachIn(conn, select + " AND goods_id", w.params, {goods->begin(), goods->end()},
                           tail, add);
  else
    conn.forEach(select + tail, w.params, add);
}

constexpr std::array<const char*, 7> kOrderFigures = {"amount", "goods_money", "discount", "fee",
                                                      "qty",    "cost",        "free_cost"};

}  // namespace

ByKey<OrderFigures> orderFigures(store::Connection& conn, const std::string& companyId,
                                 const Scope& scope, GroupBy by) {
  auto w = whereOf(companyId, scope, "day", scope.days.first, scope.days.last);
  bool summed = groupsInSql(conn);
  auto sql =
      std::string("SELECT ") + keyColumn(by) + ", refund, " + (summed ? "COUNT(*), " : "1, ") +
      figureColumns(kOrderFigures, summed) + " FROM sales_stats_order" +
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
    auto split = splitByMonths(days);
    for (const auto& part : {split.head, split.tail})
      if (part) addGoods(conn, companyId, scope, by, dayTable, part->first, part->last, out);
    if (split.months)
      addGoods(conn, companyId, scope, by, monthTable, split.months->first, split.months->second,
               out);
  }
  std::erase_if(out, [](const auto& kv) { return kv.second.empty(); });
  return out;
}

}  // namespace pelor::reports
