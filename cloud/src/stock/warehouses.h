#pragma once
// Warehouse records: the default warehouse of a company, and its lock for stock-taking.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "settings/numbering.h"
#include "store/database.h"

namespace pelor::stock {

// Live warehouses, where a warehouse code is taken.
settings::InUse liveWarehouses(const std::string& companyId);
// Creates the company's default warehouse unless it has one; answers its id.
std::string seedDefaultWarehouse(store::Connection& conn, const std::string& companyId,
                                 int64_t nowMs);
std::optional<std::string> defaultWarehouseId(store::Connection& conn,
                                              const std::string& companyId);
// Ids of every warehouse the company has had, deleted ones included (member rights may still
// name them).
std::unordered_set<std::string> warehouseIds(store::Connection& conn, const std::string& companyId);
// Locks (state 2, remembering the state before) or unlocks (back to that state, else 1).
// Repeating either is harmless. Refuses an unknown warehouse.
void setLock(store::Connection& conn, const std::string& companyId, const std::string& warehouseId,
             bool locked, int64_t nowMs);

}  // namespace pelor::stock
