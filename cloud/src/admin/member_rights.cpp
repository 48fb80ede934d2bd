/*
 * Checks permission codes against the permission catalogue and against the caller's own rights.
 * The catalogue-derived sets are built once, on first use, into function statics. isMemberRight
 * accepts a fixed right, a role code, or the warehouse prefix followed by one of the company's
 * warehouse ids. requireGrantable relies on holdsRight for each newly added code, and
 * requireMayMakeAdmin guards the administrator role.
 */
#include "admin/member_rights.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "core/errors.h"

namespace pelor::admin {
namespace {

const std::string kAllPrice = "all-price";

bool listed(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The member rights of the catalogue that are not role codes: price, warehouse and operation
// rights, without the "wh-<id>" family.
const std::unordered_set<std::string>& fixedMemberRights() {
  static const auto rights = [] {
    const auto& catalogue = catalog::permission_catalogue();
    std::unordered_set<std::string> all;
    for (const auto& entry : catalogue.at("member_rights")) all.insert(entry.at("code"));
    all.insert(catalogue.at("warehouse_rights").at("all").at("code").get<std::string>());
    const auto& price = catalogue.at("price_rights");
    all.insert(price.at("all").at("code").get<std::string>());
    for (const auto& entry : price.at("codes")) all.insert(entry.at("code"));
    return all;
  }();
  return rights;
}

const std::string& warehousePrefix() {
  static const std::string prefix =
      catalog::permission_catalogue().at("warehouse_rights").at("prefix");
  return prefix;
}

}  // namespace

bool isRoleCode(const std::string& code) { return catalog::permission_codes().contains(code); }

bool isMemberRight(const std::string& code, const std::unordered_set<std::string>& warehouseIds) {
  if (fixedMemberRights().contains(code) || isRoleCode(code)) return true;
  // The suffix after the catalogue's warehouse prefix must be a warehouse id passed in by the
  // caller. An unknown warehouse is refused.
  return code.starts_with(warehousePrefix()) &&
         warehouseIds.contains(code.substr(warehousePrefix().size()));
}

bool holdsRight(const company::MemberContext& caller, const std::string& code) {
  if (caller.allRights() || caller.permissions.contains(code)) return true;
  // Holding "all-wh" counts as holding every single warehouse right.
  if (code.starts_with(warehousePrefix())) return caller.permissions.contains("all-wh");
  if (code == kAllPrice) {
    // The context holds "all-price" expanded into the single price rights.
    const auto& singles = catalog::permission_catalogue().at("price_rights").at("codes");
    return std::all_of(singles.begin(), singles.end(), [&](const nlohmann::json& entry) {
      return caller.permissions.contains(entry.at("code").get<std::string>());
    });
  }
  return false;
}

void requireGrantable(const company::MemberContext& caller, const std::vector<std::string>& granted,
                      const std::vector<std::string>& before) {
  // Codes the record already held pass even when the caller lacks them. Only additions are
  // checked.
  for (const auto& code : granted)
    if (!listed(before, code) && !holdsRight(caller, code))
      throw err::refused("不能授予自己没有的权限: " + code);
}

void requireMayMakeAdmin(const company::MemberContext& caller,
                         const std::vector<std::string>& roleIds,
                         const std::vector<std::string>& before) {
  const std::string admin(kAdminRoleId);
  // Only adding the admin role is guarded. A member who already has it may keep it.
  if (listed(roleIds, admin) && !listed(before, admin) && !caller.allRights())
    throw err::refused("只有创建者或管理员可以设置管理员");
}

}  // namespace pelor::admin
