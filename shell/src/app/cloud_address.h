// The back end's address chosen at run time (VENDALO_CLOUD_URL), handed to the page as a script
// that runs before the page's own: the page calls it instead of the address it was built with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruvedoro {

constexpr const char* kCloudAddressVariable = "VENDALO_CLOUD_URL";

// The script for an http(s) origin-like address; nullopt for anything else (another scheme,
// blanks, quotes, a path or query), so an odd value can never become script text.
std::optional<std::string> cloud_address_script(std::string_view address);

}  // namespace ruvedoro
