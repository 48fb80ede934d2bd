#pragma once
// The company's roles: named sets of permission codes that members receive through their role
// ids, and the organization/role/* actions.
#include <string>
#include <unordered_map>

#include "actions/action_table.h"
#include "store/database.h"

namespace pelor::admin {

struct RoleSummary {
  std::string name;
  bool enabled;
};
// Id → name and state of every role of the company.
std::unordered_map<std::string, RoleSummary> roleSummaries(store::Connection& conn,
                                                           const std::string& companyId);

void registerRoleActions(actions::ActionTable& table);

}  // namespace pelor::admin
