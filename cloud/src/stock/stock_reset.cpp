/*
 * Wipes one company's rows from a fixed list of stock tables, including document lines and
 * ledgers, then unlocks each of its warehouses left in state 2 through setLock.
 */
#include "stock/stock_reset.h"

#include "stock/warehouses.h"

namespace pelor::stock {

void clearStock(store::Connection& conn, const std::string& companyId, int64_t nowMs) {
  for (const char* table : {"stock_flow", "stock", "batch_record", "batch", "serial_record",
                            "serial", "stock_orders_goods", "stock_orders", "sheet_orders_goods",
                            "transfer_orders", "invetak_orders"})
    conn.execute(std::string("DELETE FROM ") + table + " WHERE company_id = ?", {companyId});
  // Warehouse state 2 is the stock-taking lock.
  for (const auto& r :
       conn.query("SELECT _id FROM warehouse WHERE company_id = ? AND state = 2", {companyId}))
    setLock(conn, companyId, r.text("_id"), false, nowMs);
}

}  // namespace pelor::stock
