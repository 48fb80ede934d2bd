/*
 * Deletes one company's goods data, one DELETE per table on the caller's connection;
 * clearPartyPrices clears one side's prices.
 */
#include "goods/goods_reset.h"

namespace pelor::goods {

void clearGoods(store::Connection& conn, const std::string& companyId) {
  for (const char* table : {"store_price", "party_price", "goods_sku", "goods", "goods_category",
                            "goods_brand", "goods_unit", "goods_prop"})
    conn.execute(std::string("DELETE FROM ") + table + " WHERE company_id = ?", {companyId});
}

void clearPartyPrices(store::Connection& conn, const std::string& companyId, bool customers) {
  if (customers) conn.execute("DELETE FROM store_price WHERE company_id = ?", {companyId});
  // Customers use party_type 1, everything else 2; store_price is cleared only for customers.
  conn.execute("DELETE FROM party_price WHERE company_id = ? AND party_type = ?",
               {companyId, int64_t{customers ? 1 : 2}});
}

}  // namespace pelor::goods
