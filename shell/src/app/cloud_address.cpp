/*
 * Puts the address inside single quotes only after it matches an origin pattern of scheme, host
 * characters and an optional port, which admits no quote at all.
 */
#include "app/cloud_address.h"

#include <regex>

namespace ruvedoro {

std::optional<std::string> cloud_address_script(std::string_view address) {
  static const std::regex kOrigin(R"(^https?://[A-Za-z0-9.\-]+(:[0-9]{1,5})?/?$)");
  if (address.size() > 256 || !std::regex_match(address.begin(), address.end(), kOrigin))
    return std::nullopt;
  return "window.VENDALO_CLOUD_URL = '" + std::string(address) + "';";
}

}  // namespace ruvedoro
