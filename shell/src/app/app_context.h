// What the start-up thread hands back: everything the application is built from.
#pragma once

#include <span>

#include "assets/asset_table.h"
#include "config/shell_config.h"

namespace ruvedoro {

struct AppContext {
  ShellConfig config;
  PackageInfo package;
  const AssetTable* assets = nullptr;
  std::span<const unsigned char> default_icon_png;  // empty when the program carries no icon
};

// Materialises the compiled configuration; throws when it is malformed.
AppContext build_app_context(const AssetTable& assets);

}  // namespace ruvedoro
