// The catalogue data shared with the page (catalog/*.json), compiled into the back end.
//
// The JSON is embedded at build time and parsed once on first use; every accessor is
// thread-safe and cheap after that, so request handlers may call them freely.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pelor::catalog {

// The permission codes a member holds in one company.
using PermissionSet = std::unordered_set<std::string>;

// Code carried by the system pages' routes. It is deliberately not in the catalogue, so a
// role can never grant it and only creator and admin (all_rights) see those pages.
inline constexpr std::string_view kSystemPagesPermission = "system-manage";

// Every code of the permission catalogue.
const std::unordered_set<std::string>& permission_codes();

// The whole permission catalogue: { "groups": [...], "menus": [...], "codes": [...] }.
const nlohmann::json& permission_catalogue();

// The route tree as the member may see it. A record passes when it has no permission, or
// when all_rights is set (roles creator and admin), or when `held` contains its code or any
// code of its list (an empty list never passes); children are filtered at every depth, a kept
// parent stays even when all its children went, and siblings come in `sort` order. Frame
// records ("Layout", "ParentView") get as `redirect` their first remaining menu page, or
// "noRedirect" when none is left.
nlohmann::json routes_for(const PermissionSet& held, bool all_rights);

// The view keys a route's `component` may name (paths below web/src/views/ without ".vue").
const std::vector<std::string>& view_keys();

// Provinces ("PP0000"), cities ("PPCC00") and districts ("PPCCAA") under one parent code, as
// { code, name, parent_code, type } with type 0, 1, 2; "" gives the provinces. Unknown → [].
const nlohmann::json& regions_under(const std::string& parent_code);

// The `value`s of one business enumeration of enums.json ("REFUND_REASONS"); empty for an
// unknown name.
const std::unordered_set<int64_t>& enum_values(std::string_view name);
// The option groups of the settings page: { group: { option: { type ("flag" or "enum"),
// values (the enumeration's name, for "enum"), default } } }.
const nlohmann::json& setting_groups();
// The couriers the system knows (`EXPRESS_COMPANIES` of the page): [{ code, name, product_types }].
const nlohmann::json& couriers();
// The name of the courier with `code`; empty when the code is not one of them.
std::string courier_name(const std::string& code);
// The print template fields the designer library evaluates or writes as HTML, with their rules,
// the formatters templates may call and the markup they may hold:
// { "fields": [{ name, in, use, rule }], "formatters": [...], "markup": { tags, attributes } }.
const nlohmann::json& print_template_fields();

}  // namespace pelor::catalog
