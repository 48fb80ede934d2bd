#include "documents/order_completion.h"

namespace pelor::documents {

void syncCompletion(store::Connection& conn, const std::string& companyId,
                    const std::string& orderId, int64_t nowMs) {
  conn.execute(
      "UPDATE orders SET state = CASE WHEN state = 2 THEN 3 ELSE 2 END, update_time = ? WHERE "
      "company_id = ? AND _id = ? AND void = 0 AND orders_type <> 'sales' AND ((state = 2 AND "
      "settle_state = 9) OR (state = 3 AND settle_state <> 9))",
      {nowMs, companyId, orderId});
}

}  // namespace pelor::documents
