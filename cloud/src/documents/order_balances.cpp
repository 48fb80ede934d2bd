/*
 * Works out each party's trade figures with one grouped query over approved (state ≥ 1), non-void
 * documents, for customers (by store_id, sales) or suppliers (by supplier_id, purchase). Each row
 * adds to the party's entry in `out`: a trade document adds its open amount (total minus settled)
 * to arrears and its totals to opened and settled, while a refund takes its open amount off
 * arrears.
 */
#include "documents/order_balances.h"

namespace pelor::documents {

void tradeFigures(store::Connection& conn, const std::string& companyId, parties::PartyType type,
                  const std::vector<std::string>& ids,
                  std::map<std::string, parties::Figures>& out) {
  bool customer = type == parties::PartyType::Customer;
  const std::string column = customer ? "store_id" : "supplier_id";
  const std::string trade = customer ? "sales" : "purchase";
  std::string marks;
  // The params follow the placeholders in order: the company, the two document types, then one per
  // id.
  store::Params params{companyId, trade, trade + "-refund"};
  for (const auto& id : ids) {
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(id);
  }
  for (const auto& r : conn.query(
           "SELECT " + column +
               " AS party, orders_type, SUM(orders_total_money) AS total, "
               "SUM(settle_money + settle_discount_money + settle_chargeoff_money) AS settled "
               "FROM orders WHERE company_id = ? AND orders_type IN (?, ?) AND void = 0 AND "
               "state >= 1 AND " +
               column + " IN (" + marks + ") GROUP BY " + column + ", orders_type",
           params)) {
    // Figures are added to whatever `out` already holds for the party, so other balance sources
    // can feed the same map.
    auto& f = out[r.text("party")];
    auto total = r.integer("total"), settled = r.integer("settled");
    if (r.text("orders_type") == trade) {
      f.currentArrears += total - settled;
      f.totalOpend += total;
      f.totalSettled += settled;
    } else {
      // For example, a refund of 500 with 200 settled lowers arrears by 300 and leaves the opened
      // and settled totals alone.
      f.currentArrears -= total - settled;
    }
  }
}

}  // namespace pelor::documents
