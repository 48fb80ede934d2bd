/*
 * Wipes one company's customers or suppliers outright, with no deleted flag. Customer clearing
 * also drops tag links and the store-typed categories and tags, while supplier clearing drops only
 * supplier-typed categories.
 */
#include "parties/parties_reset.h"

namespace pelor::parties {

void clearCustomers(store::Connection& conn, const std::string& companyId) {
  conn.execute("DELETE FROM store_tag WHERE company_id = ?", {companyId});
  conn.execute("DELETE FROM store WHERE company_id = ?", {companyId});
  // Only rows typed 'store' go, so categories of other types stay.
  conn.execute("DELETE FROM category WHERE company_id = ? AND type = 'store'", {companyId});
  conn.execute("DELETE FROM tag WHERE company_id = ? AND type = 'store'", {companyId});
}

void clearSuppliers(store::Connection& conn, const std::string& companyId) {
  conn.execute("DELETE FROM supplier WHERE company_id = ?", {companyId});
  conn.execute("DELETE FROM category WHERE company_id = ? AND type = 'supplier'", {companyId});
}

}  // namespace pelor::parties
