#pragma once
// The goods area's small master lists (brands, units, option attributes and the
// category tree) and the default units a new company starts with.
#include <cstdint>
#include <string>
#include <vector>

#include "actions/action_table.h"
#include "store/database.h"

namespace pelor::goods {

void seedDefaultUnits(store::Connection& conn, const std::string& companyId, int64_t nowMs);

// The category and all categories below it.
std::vector<std::string> categorySubtree(store::Connection& conn, const std::string& companyId,
                                         const std::string& categoryId);

void registerCatalogListActions(actions::ActionTable& table);

}  // namespace pelor::goods
