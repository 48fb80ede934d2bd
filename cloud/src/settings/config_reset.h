#pragma once
// The data reset's part in the settings: a company's own configuration of its pages.
#include <string>

#include "store/database.h"

namespace pelor::settings {

// Deletes the company's column themes (document forms, details and custom table columns). The
// system settings and numbering rules stay.
void clearThemes(store::Connection& conn, const std::string& companyId);

}  // namespace pelor::settings
