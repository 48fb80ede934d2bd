/*
 * Counts and sums actual_money over a company's live, approved settle orders of one family dated
 * in a half-open range, in one aggregate query. COALESCE makes an empty match give amount 0 rather
 * than null.
 */
#include "finance/money_totals.h"

namespace pelor::finance {

MoneyTotals moneyTotals(store::Connection& conn, const std::string& companyId, Family family,
                        int64_t fromMs, int64_t toMs, const std::optional<std::string>& makerUid) {
  std::string sql =
      "SELECT COUNT(*) AS n, CAST(COALESCE(SUM(actual_money), 0) AS BIGINT) AS amount FROM "
      "settle_orders WHERE company_id = ? AND orders_type = ? AND void = 0 AND orders_date >= ? "
      "AND orders_date < ? AND state >= 1";
  store::Params params{companyId, std::string(ordersTypeOf(family)), fromMs, toMs};
  if (makerUid) {
    sql += " AND create_uid = ?";
    params.push_back(*makerUid);
  }
  auto r = conn.queryOne(sql, params);
  return {r->integer("amount"), r->integer("n")};
}

}  // namespace pelor::finance
