#pragma once
// Customer groups (a tree of categories per type) and tags: their actions, and the pieces the
// customer records use (a group's path, nested groups made from "a\b\c").
#include <map>
#include <string>
#include <vector>

#include "actions/action_table.h"
#include "store/database.h"

namespace pelor::parties {

void registerGroupActions(actions::ActionTable& table);

// Ids from the top down to `cateId` of that type; refuses an unknown group.
std::vector<std::string> groupPath(store::Connection& conn, const std::string& companyId,
                                   const std::string& type, const std::string& cateId);
// The ids of a path of names, creating the missing groups (names as given, top down).
std::vector<std::string> ensureGroupPath(store::Connection& conn, const std::string& companyId,
                                         const std::string& type,
                                         const std::vector<std::string>& names, int64_t nowMs);
// id → name of every group of the type.
std::map<std::string, std::string> groupNames(store::Connection& conn, const std::string& companyId,
                                              const std::string& type);

}  // namespace pelor::parties
