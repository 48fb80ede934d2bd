/*
 * Gives a new company its starting data by calling each area's seeding function in turn, on the
 * caller's connection with the same company id and timestamp.
 */
#include "app/new_company.h"

#include "finance/accounts.h"
#include "goods/catalog_lists.h"
#include "settings/builtin_dicts.h"
#include "settings/numbering.h"
#include "stock/warehouses.h"

namespace pelor {

void seedNewCompany(store::Connection& conn, const std::string& companyId, int64_t nowMs) {
  settings::seedDictionaries(conn, companyId, nowMs);
  goods::seedDefaultUnits(conn, companyId, nowMs);
  stock::seedDefaultWarehouse(conn, companyId, nowMs);
  finance::seedPresetAccounts(conn, companyId, nowMs);
  settings::seedNumberingRules(conn, companyId, nowMs);
}

}  // namespace pelor
