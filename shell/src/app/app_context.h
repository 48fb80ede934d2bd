// What the start-up thread hands back: everything the application is built from.
#pragma once

#include <memory>
#include <span>

#include "assets/asset_table.h"
#include "authority.h"
#include "config/shell_config.h"

namespace ruvedoro {

struct AppContext {
  ShellConfig config;
  PackageInfo package;
  const AssetTable* assets = nullptr;
  std::span<const unsigned char> default_icon_png;  // empty when the program carries no icon
  // Decides every call from a page; read-only once built.
  std::shared_ptr<const grants::PermissionAuthority> authority;
};

// Materialises the compiled configuration and permission data; throws when either is
// malformed (a pattern that does not compile, for one).
AppContext build_app_context(const AssetTable& assets);

}  // namespace ruvedoro
