#pragma once
// Which warehouses a member may use. Creators, admins and members holding "all-wh" reach every
// warehouse; any other member only those his rights name as "wh-" + the warehouse's id. Lists
// show, reads answer and movements touch only permitted warehouses.
#include <string>
#include <string_view>
#include <unordered_set>

#include "company/company_context.h"
#include "store/dialect.h"

namespace pelor::company {

inline constexpr std::string_view kAllWarehouses = "all-wh";
inline constexpr std::string_view kWarehousePrefix = "wh-";

struct WarehouseRights {
  bool all = true;
  std::unordered_set<std::string> ids;  // permitted warehouses when not `all`

  static WarehouseRights of(const MemberContext& member);
  bool allows(const std::string& warehouseId) const;
  // Refuses "无该仓库权限" unless the warehouse is permitted.
  void require(const std::string& warehouseId) const;
  // " AND <column> IN (…)" keeping permitted warehouses only; nothing when all are.
  store::sql::Condition filter(std::string_view column) const;
};

}  // namespace pelor::company
