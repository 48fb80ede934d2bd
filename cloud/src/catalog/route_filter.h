// Cuts a route tree down to what one member may open, the way the page's route store does.
#pragma once

#include <nlohmann/json.hpp>

#include "catalog/catalog.h"

namespace pelor::catalog {

// True when a record with this `permission` value may be shown: no value (absent, null or an
// empty text) passes; a text passes when held; a list passes when any of its codes does, so an
// empty list never passes. all_rights passes every code.
bool permits(const nlohmann::json& permission, const PermissionSet& held, bool all_rights);

// The records of `tree` that pass `permits`, children filtered at every depth (a removed record
// takes its subtree with it; a kept parent stays even when it lost all children), siblings
// stably sorted by `sort` (missing counts as 0). Frame records ("Layout", "ParentView") get as
// `redirect` the path of their first remaining menu entry, or "noRedirect" when none is left,
// so following them never lands on a page the member cannot open.
nlohmann::json filter_routes(const nlohmann::json& tree, const PermissionSet& held,
                             bool all_rights);

}  // namespace pelor::catalog
