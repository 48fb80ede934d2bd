#pragma once
// The company's departments: a tree of records members are filed under, and the
// organization/department/* actions.
#include <string>
#include <unordered_map>
#include <vector>

#include "actions/action_table.h"
#include "store/database.h"

namespace pelor::admin {

// Id → name of every department of the company.
std::unordered_map<std::string, std::string> departmentNames(store::Connection& conn,
                                                             const std::string& companyId);
// Whether setting `parentId` as the parent of `id` would make `id` its own ancestor. `parents`
// maps each department to its parent; a chain that loops or runs past the map ends the walk.
bool wouldBeOwnAncestor(const std::unordered_map<std::string, std::string>& parents,
                        const std::string& id, const std::string& parentId);

void registerDepartmentActions(actions::ActionTable& table);

}  // namespace pelor::admin
