// The receivable and payable report: per customer (supplier), the arrears at the start of a
// period, added in it, settled in it and still open, from approved live documents by their
// business date. Every row is answered (the page shows them without a pager).
#include <map>

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"
#include "finance/settle_actions.h"

namespace pelor::finance {
namespace {

using actions::Call;
using nlohmann::json;

struct Row {
  int64_t initial = 0;
  int64_t shouldBefore = 0, settledBefore = 0;
  int64_t should = 0, actual = 0, discount = 0;
  bool seen = false;
};

struct Side {
  const char* table;
  const char* column;
  const char* trade;
  const char* refund;
  int cashIn[2];  // settle types whose money settles the trade side
  int discountIn;
  int cashOut;  // the type that pays a refund back
};

constexpr Side kCustomer{"store", "store_id", "sales", "sales-refund", {10, 30}, 10, 11};
constexpr Side kSupplier{"supplier", "supplier_id", "purchase", "purchase-refund", {20, 40}, 20,
                         21};

// Σ totals of one order type per party, split at the period's start; read in index order.
void addOrders(Call& call, const Side& side, const char* type, int sign, int64_t start, int64_t end,
               std::map<std::string, Row>& rows) {
  std::string column = side.column;
  // The dates stay out of WHERE, so the covering index by party serves the whole scan in
  // party order whatever the period.
  for (const auto& r : call.conn.query(
           "SELECT " + column +
               " AS party, CAST(SUM(CASE WHEN orders_date < ? THEN orders_total_money ELSE 0 END) "
               "AS BIGINT) AS before, CAST(SUM(CASE WHEN orders_date >= ? AND orders_date < ? "
               "THEN orders_total_money ELSE 0 END) AS BIGINT) AS within FROM orders WHERE "
               "company_id = ? AND orders_type = ? AND void = 0 AND state >= 1 GROUP BY " +
               column,
           {start, start, end, call.member->companyId, std::string(type)})) {
    if (r.text("party").empty()) continue;
    auto& row = rows[r.text("party")];
    row.seen = true;
    row.shouldBefore += sign * r.integer("before");
    row.should += sign * r.integer("within");
  }
}

void addMoney(Call& call, const Side& side, int64_t start, int64_t end,
              std::map<std::string, Row>& rows) {
  for (const auto& r : call.conn.query(
           "SELECT biz_id, settle_type, CAST(SUM(CASE WHEN orders_date < ? THEN actual_money ELSE "
           "0 END) AS BIGINT) AS actual_before, CAST(SUM(CASE WHEN orders_date < ? THEN "
           "discount_money ELSE 0 END) AS BIGINT) AS discount_before, CAST(SUM(CASE WHEN "
           "orders_date >= ? THEN actual_money ELSE 0 END) AS BIGINT) AS actual, CAST(SUM(CASE "
           "WHEN orders_date >= ? THEN discount_money ELSE 0 END) AS BIGINT) AS discount FROM "
           "settle_orders WHERE company_id = ? AND orders_type IN ('receipt', 'payment') AND void "
           "= 0 AND state >= 1 AND settle_type IN (?, ?, ?) AND orders_date < ? GROUP BY biz_id, "
           "settle_type",
           {start, start, start, start, call.member->companyId, int64_t{side.cashIn[0]},
            int64_t{side.cashIn[1]}, int64_t{side.cashOut}, end})) {
    auto type = r.integer("settle_type");
    int sign = type == side.cashOut ? -1 : 1;
    bool discounts = type == side.discountIn || type == side.cashOut;
    auto& row = rows[r.text("biz_id")];
    row.seen = true;
    row.settledBefore +=
        sign * (r.integer("actual_before") + (discounts ? r.integer("discount_before") : 0));
    row.actual += sign * r.integer("actual");
    if (discounts) row.discount += sign * r.integer("discount");
  }
}

json report(Call& call, const Side& side) {
  static const json none = json::object();
  const auto& d = call.data.is_object() ? call.data : none;
  auto startDay = actions::textField(d, "startDay");
  auto endDay = actions::textField(d, "endDay");
  int64_t start = startDay.empty() ? INT64_MIN : actions::companyDayStart(startDay);
  int64_t end = endDay.empty() ? INT64_MAX : actions::companyDayStart(endDay) + actions::kDayMs;
  std::map<std::string, Row> rows;
  addOrders(call, side, side.trade, 1, start, end, rows);
  addOrders(call, side, side.refund, -1, start, end, rows);
  addMoney(call, side, start, end, rows);
  std::string where = " WHERE company_id = ?";
  store::Params params{call.member->companyId};
  if (auto keyword = text::trim(actions::textField(d, "keyword")); !keyword.empty()) {
    where += " AND name LIKE ? ESCAPE '\\'";
    params.push_back(actions::containsPattern(keyword));
  }
  json out = json::array();
  for (const auto& p : call.conn.query(std::string("SELECT _id, name, initial_arrears FROM ") +
                                           side.table + where + " ORDER BY code, _id",
                                       params)) {
    auto it = rows.find(p.text("_id"));
    auto initial = p.integer("initial_arrears");
    if (it == rows.end() && initial == 0) continue;
    Row row = it == rows.end() ? Row{} : it->second;
    auto begin = initial + row.shouldBefore - row.settledBefore;
    auto settled = row.actual + row.discount;
    auto unsettle = begin + row.should - settled;
    if (begin == 0 && row.should == 0 && row.actual == 0 && row.discount == 0 && unsettle == 0)
      continue;
    out.push_back({{"biz_id", p.text("_id")},
                   {"biz_name", p.text("name")},
                   {"begin_amount", money::storedToFen(begin)},
                   {"net_should_amount", money::storedToFen(row.should)},
                   {"net_actual_amount", money::storedToFen(row.actual)},
                   {"net_discount_amount", money::storedToFen(row.discount)},
                   {"net_settled_amount", money::storedToFen(settled)},
                   {"net_unsettle_amount", money::storedToFen(unsettle)}});
  }
  auto total = static_cast<int64_t>(out.size());
  return actions::pageAnswer(std::move(out), total);
}

}  // namespace

void registerSettleReportActions(actions::ActionTable& table) {
  using actions::Tx;
  // The pages call finance/settle/…; finance/report/… names the same report.
  for (const char* folder : {"finance/settle/", "finance/report/"}) {
    table.add(std::string(folder) + "listStoreSettleStats", actions::anyOf({"settle-store-stats"}),
              Tx::Read, [](Call& c) { return report(c, kCustomer); });
    table.add(std::string(folder) + "listSupplierSettleStats",
              actions::anyOf({"settle-supplier-stats"}), Tx::Read,
              [](Call& c) { return report(c, kSupplier); });
  }
}

}  // namespace pelor::finance
