/*
 * Deletes one company's sales or purchase trade documents, and resets what stock application left
 * on its orders. Both functions only run statements on the connection the caller passes in.
 */
#include "documents/trade_reset.h"

namespace pelor::documents {

void clearTradeDocuments(store::Connection& conn, const std::string& companyId, bool sales) {
  const std::string trade = sales ? "sales" : "purchase";
  // For sales this gives "sales" and "sales-refund", so a single bound pair matches the orders and
  // their refunds in each of the three deletes.
  const std::string refund = trade + "-refund";
  store::Params params{companyId, trade, refund};
  conn.execute("DELETE FROM orders_goods WHERE company_id = ? AND orders_type IN (?, ?)", params);
  conn.execute("DELETE FROM orders WHERE company_id = ? AND orders_type IN (?, ?)", params);
  conn.execute("DELETE FROM pending_orders WHERE company_id = ? AND orders_type IN (?, ?)", params);
  // Party prices are told apart by a number rather than the trade name: 1 when clearing sales, 2
  // when clearing purchases.
  conn.execute("DELETE FROM party_price WHERE company_id = ? AND party_type = ?",
               {companyId, int64_t{sales ? 1 : 2}});
}

void forgetStockApplied(store::Connection& conn, const std::string& companyId, int64_t nowMs) {
  // As voiding their stock documents would: stocked (2) and stocked-and-settled (3) go back.
  conn.execute(
      "UPDATE orders SET state = 1, update_time = ? WHERE company_id = ? AND void = 0 AND state IN "
      "(2, 3)",
      {nowMs, companyId});
  // This clears every line of the company, including lines of voided orders, while the update
  // above skips voided orders.
  conn.execute(
      "UPDATE orders_goods SET stock_base_cnt = 0 WHERE company_id = ? AND stock_base_cnt <> 0",
      {companyId});
}

}  // namespace pelor::documents
