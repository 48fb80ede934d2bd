/*
 * Builds the application context from the embedded configuration document, the given asset table
 * and the embedded permission data. The context stores only a pointer to the asset table, so the
 * table must outlive it.
 */
#include "app/app_context.h"

#include "embedded.h"

namespace ruvedoro {
namespace embedded {
std::span<const unsigned char> default_icon_png();
}

AppContext build_app_context(const AssetTable& assets) {
  const auto& document = embedded_config_document();
  return AppContext{
      .config = parse_shell_config(document),
      .package = parse_package_info(document),
      .assets = &assets,
      .default_icon_png = embedded::default_icon_png(),
      .authority = std::make_shared<const grants::PermissionAuthority>(
          grants::embedded_catalogues(), grants::embedded_grant_table(),
          std::string(grants::embedded_app_origin())),
  };
}

}  // namespace ruvedoro
