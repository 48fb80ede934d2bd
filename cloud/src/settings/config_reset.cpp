/*
 * Deletes only setting rows of kind theme for one company; every other kind stays.
 */
#include "settings/config_reset.h"

namespace pelor::settings {

void clearThemes(store::Connection& conn, const std::string& companyId) {
  conn.execute("DELETE FROM setting WHERE company_id = ? AND kind = 'theme'", {companyId});
}

}  // namespace pelor::settings
