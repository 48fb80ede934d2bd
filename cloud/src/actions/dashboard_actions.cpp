#include "actions/function_tables.h"

namespace pelor::actions {
namespace {

// The home page's figures are sums over approved sales and finance documents. This store
// holds no documents yet, so every sum is zero and the daily series has no days; the
// document areas replace these handlers with their computed figures.
nlohmann::json getHomeStatsData(Call&) {
  return {{"dayData", {{"orders_total_amount", 0}, {"orders_total_count", 0}}},
          {"monthData", {{"orders_total_amount", 0}, {"orders_total_count", 0}}},
          {"receiptData", {{"receipt_total_amount", 0}, {"receipt_orders_count", 0}}},
          {"paymentData", {{"payment_total_amount", 0}, {"payment_orders_count", 0}}}};
}

nlohmann::json groupSalesStatsByDate(Call&) { return nlohmann::json::array(); }

}  // namespace

void registerDashboardActions(ActionTable& table) {
  table.add("dashboard/getHomeStatsData", anyMember(), Tx::Read, getHomeStatsData);
  table.add("sales/report/groupSalesStatsByDate", anyMember(), Tx::Read, groupSalesStatsByDate);
}

}  // namespace pelor::actions
