// The permission data compiled into the program by grantgen from config/grants/.
#pragma once

#include <string_view>

#include "catalogue.h"
#include "grant_table.h"

namespace ruvedoro::grants {

CatalogueMap embedded_catalogues();
// Compiles every window and URL pattern; throws std::invalid_argument if one does not compile.
GrantTable embedded_grant_table();
// The origin the application's own pages are served from ("app://localhost").
std::string_view embedded_app_origin();

}  // namespace ruvedoro::grants
