#pragma once
// What a member's own rights and a role's codes may hold, and who may grant them. A code that is
// not known is refused rather than stored, and nobody hands out a right he does not hold.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "company/company_context.h"

namespace pelor::admin {

// The role id that marks a member as administrator.
inline constexpr std::string_view kAdminRoleId = "manager-admin";

// A right set on the member itself: a price right ("all-price" or one of the five), "all-wh" or
// "wh-<id>" of one of `warehouseIds`, an operation right, or a code of the catalogue.
bool isMemberRight(const std::string& code, const std::unordered_set<std::string>& warehouseIds);
// A code a role may carry: any code of the catalogue.
bool isRoleCode(const std::string& code);

// Whether `caller` holds `code` itself (creator and admin hold every code; "all-price" and
// "all-wh" cover the single price and warehouse rights).
bool holdsRight(const company::MemberContext& caller, const std::string& code);
// Refuses with the first code of `granted` that is not in `before` and that `caller` does not
// hold. Codes the record had already may stay.
void requireGrantable(const company::MemberContext& caller, const std::vector<std::string>& granted,
                      const std::vector<std::string>& before);
// Refuses making a member administrator (adding `kAdminRoleId`) unless `caller` is the
// creator or an administrator.
void requireMayMakeAdmin(const company::MemberContext& caller,
                         const std::vector<std::string>& roleIds,
                         const std::vector<std::string>& before);

}  // namespace pelor::admin
