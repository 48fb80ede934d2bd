#pragma once
// With --dev, the courier platform's outside pages as the stand-in platform serves them under
// /dev/courier/: the grant page (it sends the browser straight back with an access code), the
// layouts' templates, a switch for the platform's refusals and a log of the numbers issued.
#include <optional>
#include <string>

#include "transport/routes.h"

namespace pelor::transport {

// The answer for a path under /dev/courier/; nothing for any other path.
std::optional<Response> courierStandIn(const Request& request, const std::string& path,
                                       Services& services);

}  // namespace pelor::transport
