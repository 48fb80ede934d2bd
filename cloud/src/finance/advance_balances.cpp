/*
 * Sums approved, non-void advances per party (settle_type 30 for customers, 40 otherwise): the
 * amount received and what remains after charge-offs. Both are added onto whatever the map already
 * holds.
 */
#include "finance/advance_balances.h"

namespace pelor::finance {

void advanceFigures(store::Connection& conn, const std::string& companyId, parties::PartyType type,
                    const std::vector<std::string>& ids,
                    std::map<std::string, parties::Figures>& out) {
  // With no ids the IN list would be empty, so nothing is queried.
  if (ids.empty()) return;
  store::Params params{companyId, int64_t{type == parties::PartyType::Customer ? 30 : 40}};
  std::string marks;
  for (const auto& id : ids) {
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(id);
  }
  for (const auto& r : conn.query(
           "SELECT biz_id, CAST(SUM(actual_money) AS BIGINT) AS received, "
           "CAST(SUM(actual_money - chargeoff_money) AS BIGINT) AS remaining FROM settle_orders "
           "WHERE company_id = ? AND settle_type = ? AND void = 0 AND state >= 1 AND biz_id IN (" +
               marks + ") GROUP BY biz_id",
           params)) {
    auto& f = out[r.text("biz_id")];
    f.stored += r.integer("remaining");
    f.totalRecharge += r.integer("received");
  }
}

}  // namespace pelor::finance
