#include "documents/order_completion.h"

#include <algorithm>

#include "store/dialect.h"

namespace pelor::documents {

void syncCompletions(store::Connection& conn, const std::string& companyId,
                     const std::vector<std::string>& orderIds, int64_t nowMs) {
  constexpr std::size_t kIdsPerStatement = 200;
  for (std::size_t from = 0; from < orderIds.size(); from += kIdsPerStatement) {
    store::Params params{nowMs, companyId};
    std::string marks;
    for (std::size_t i = from; i < std::min(orderIds.size(), from + kIdsPerStatement); ++i) {
      marks += marks.empty() ? "?" : ", ?";
      params.push_back(orderIds[i]);
    }
    // Without statistics SQLite would rather walk the whole company through a covering index
    // than look a few orders up by key: a receipt of 100 orders read a million rows.
    conn.executeLater(
        "UPDATE orders" + store::sql::indexedBy(conn.dialect(), "sqlite_autoindex_orders_1") +
            " SET state = CASE WHEN state = 2 THEN 3 ELSE 2 END, update_time = ? WHERE "
            "company_id = ? AND _id IN (" +
            marks +
            ") AND void = 0 AND orders_type <> 'sales' AND ((state = 2 AND settle_state = 9) OR "
            "(state = 3 AND settle_state <> 9))",
        params);
  }
}

void syncCompletion(store::Connection& conn, const std::string& companyId,
                    const std::string& orderId, int64_t nowMs) {
  syncCompletions(conn, companyId, {orderId}, nowMs);
}

}  // namespace pelor::documents
