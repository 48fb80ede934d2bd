// Serves the embedded front-end files on the `app` scheme (the application's own origin).
#pragma once

#include <webkit2/webkit2.h>

#include "assets/asset_table.h"

namespace ruvedoro {

void register_app_scheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace ruvedoro
