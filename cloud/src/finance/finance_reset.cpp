/*
 * Deletes one company's rows from the five finance tables, then hands the ids of all its orders to
 * recomputeOrdersSettle.
 */
#include "finance/finance_reset.h"

#include "finance/settle_engine.h"

namespace pelor::finance {

void clearFinance(store::Connection& conn, const std::string& companyId, int64_t nowMs) {
  for (const char* table :
       {"settle_apply", "settle_line", "settle_orders", "fin_transfer", "account_flow"})
    conn.execute(std::string("DELETE FROM ") + table + " WHERE company_id = ?", {companyId});
  std::vector<std::string> orders;
  for (const auto& r : conn.query("SELECT _id FROM orders WHERE company_id = ?", {companyId}))
    orders.push_back(r.text("_id"));
  // Called only after the deletes, so it sees no settlement rows left for these orders.
  recomputeOrdersSettle(conn, companyId, orders, nowMs);
}

}  // namespace pelor::finance
