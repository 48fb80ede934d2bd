// dashboard/getHomeStatsData and sales/report/groupSalesStatsByDate: the home page's sales of
// today and of this month, this month's receipts and payments, and sales per day for its chart.
// Sales are approved live sales orders by their business date, refunds not subtracted; without
// "sales-stats-all" a member counts only the documents they made or sell for.
#include <map>

#include "actions/params.h"
#include "core/company_calendar.h"
#include "core/errors.h"
#include "core/money.h"
#include "finance/money_totals.h"
#include "reports/report_actions.h"
#include "reports/sales_stats.h"
#include "services/services.h"

namespace pelor::reports {
namespace {

using actions::Call;
using nlohmann::json;

// Null lifts the limit; otherwise the member id and login are handed to the Scope together, so the
// query can match either.
std::optional<std::pair<std::string, std::string>> ownOnly(const Call& call) {
  if (call.member->holdsAny({"sales-stats-all"})) return std::nullopt;
  return std::pair{call.member->memberId, call.userId()};
}

// Only index 0 of the figures' amount and count is reported, the amount turned from its stored
// form into fen.
json sales(const OrderFigures& f) {
  return {{"orders_total_amount", money::storedToFen(f.amount[0])},
          {"orders_total_count", f.count[0]}};
}

json salesIn(Call& call, const DayRange& days) {
  Scope scope{days, std::nullopt, std::nullopt, std::nullopt, ownOnly(call)};
  auto figures = orderFigures(call.conn, call.member->companyId, scope, GroupBy::All);
  // With GroupBy::All the first entry is read; no matching orders leave the map empty and give
  // zero figures.
  return sales(figures.empty() ? OrderFigures{} : figures.begin()->second);
}

json getHomeStatsData(Call& call) {
  auto today = calendar::companyDay(call.services.clock.nowMs());
  auto month = calendar::monthOf(today);
  DayRange thisMonth{calendar::firstDayOf(month), calendar::lastDayOf(month)};
  // The month as a half-open span of ms: the start of its first day up to the start of the day
  // after its last.
  auto from = calendar::dayStartMs(thisMonth.first);
  auto to = calendar::dayStartMs(thisMonth.last + 1);
  std::optional<std::string> maker;
  // Receipts and payments are limited by the login alone, unlike sales, which also match the
  // member id.
  if (!call.member->holdsAny({"sales-stats-all"})) maker = call.userId();
  auto money = [&](finance::Family family, const char* amount, const char* count) {
    auto t = finance::moneyTotals(call.conn, call.member->companyId, family, from, to, maker);
    return json{{amount, money::storedToFen(t.amount)}, {count, t.count}};
  };
  // Today and this month go through the same sales query; receipts and payments come from the
  // month's money totals.
  return {{"dayData", salesIn(call, {today, today})},
          {"monthData", salesIn(call, thisMonth)},
          {"receiptData",
           money(finance::Family::Receipt, "receipt_total_amount", "receipt_orders_count")},
          {"paymentData",
           money(finance::Family::Payment, "payment_total_amount", "payment_orders_count")}};
}

// Only the days that had sales, in calendar order.
json groupSalesStatsByDate(Call& call) {
  auto unit = actions::textField(call.data, "dateType");
  // Only per-day grouping exists: an empty dateType means day, any other value is refused.
  if (!unit.empty() && unit != "day") throw err::badParam("参数格式错误: dateType");
  Scope scope{requestedDays(call.data, call.services.clock.nowMs()), std::nullopt, std::nullopt,
              std::nullopt, ownOnly(call)};
  auto byDay = orderFigures(call.conn, call.member->companyId, scope, GroupBy::Day);
  // Days with no orders are dropped, and the std::map sorts the rest by their day key as text
  // before the date is added to each point.
  std::map<std::string, json> days;
  for (const auto& [day, f] : byDay)
    if (f.count[0] > 0) days[day] = sales(f);
  json out = json::array();
  for (auto& [day, point] : days) {
    point["date"] = day;
    out.push_back(std::move(point));
  }
  return out;
}

}  // namespace

// Both actions are open to any member and run in a read transaction; the own-only limit is applied
// inside them.
void registerHomeStatsActions(actions::ActionTable& table) {
  table.add("dashboard/getHomeStatsData", actions::anyMember(), actions::Tx::Read,
            getHomeStatsData);
  table.add("sales/report/groupSalesStatsByDate", actions::anyMember(), actions::Tx::Read,
            groupSalesStatsByDate);
}

// Registers the sales report actions first, then the home page ones.
void registerReportActions(actions::ActionTable& table) {
  registerSalesReportActions(table);
  registerHomeStatsActions(table);
}

}  // namespace pelor::reports
