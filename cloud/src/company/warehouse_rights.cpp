/*
 * Turns a member's context into a warehouse permission, then answers single checks and builds a
 * SQL condition for lists from it.
 */
#include "company/warehouse_rights.h"

#include "core/errors.h"

namespace pelor::company {

WarehouseRights WarehouseRights::of(const MemberContext& member) {
  WarehouseRights rights;
  rights.all = member.allRights() || member.permissions.count(std::string(kAllWarehouses)) > 0;
  if (rights.all) return rights;
  // The size check skips a bare "wh-" code, which would otherwise permit an empty id; "wh-12"
  // grants "12".
  for (const auto& code : member.permissions)
    if (code.size() > kWarehousePrefix.size() && code.starts_with(kWarehousePrefix))
      rights.ids.insert(code.substr(kWarehousePrefix.size()));
  return rights;
}

bool WarehouseRights::allows(const std::string& warehouseId) const {
  return all || ids.count(warehouseId) > 0;
}

void WarehouseRights::require(const std::string& warehouseId) const {
  if (!allows(warehouseId)) throw err::refused("无该仓库权限");
}

store::sql::Condition WarehouseRights::filter(std::string_view column) const {
  if (all) return {};
  // No permitted warehouse must match nothing, and an empty IN list is not valid SQL.
  if (ids.empty()) return {" AND 1 = 0", {}};
  store::sql::Condition out{" AND " + std::string(column) + " IN (", {}};
  for (const auto& id : ids) {
    out.sql += out.params.empty() ? "?" : ", ?";
    out.params.emplace_back(id);
  }
  out.sql += ")";
  return out;
}

}  // namespace pelor::company
