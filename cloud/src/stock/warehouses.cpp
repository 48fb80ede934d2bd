/*
 * Reads and writes a company's warehouse rows. It covers every id ever used, the live default
 * warehouse, the scope used for code uniqueness and numbering, seeding a default, and the
 * stock-taking lock. seedDefaultWarehouse first asks defaultWarehouseId, so calling it again
 * answers the existing default instead of inserting a second one. setLock stores the prior state
 * in state_before_lock when locking and restores it when unlocking, so locks and unlocks pair up
 * through that column.
 */
#include "stock/warehouses.h"

#include "core/errors.h"
#include "core/ids.h"

namespace pelor::stock {

std::unordered_set<std::string> warehouseIds(store::Connection& conn,
                                             const std::string& companyId) {
  std::unordered_set<std::string> ids;
  // Deleted rows are not filtered out here.
  for (const auto& row : conn.query("SELECT _id FROM warehouse WHERE company_id = ?", {companyId}))
    ids.insert(row.text("_id"));
  return ids;
}

std::optional<std::string> defaultWarehouseId(store::Connection& conn,
                                              const std::string& companyId) {
  auto row = conn.queryOne(
      "SELECT _id FROM warehouse WHERE company_id = ? AND is_default = 1 AND deleted = 0",
      {companyId});
  if (!row) return std::nullopt;
  return row->text("_id");
}

settings::InUse liveWarehouses(const std::string& companyId) {
  // The table, code column, live-row condition and its parameters that the numbering code checks a
  // code against.
  return {"warehouse", "code", "company_id = ? AND deleted = 0", {companyId}};
}

std::string seedDefaultWarehouse(store::Connection& conn, const std::string& companyId,
                                 int64_t nowMs) {
  if (auto id = defaultWarehouseId(conn, companyId)) return *id;
  // The code is the next free "CK" code among live warehouses.
  auto code =
      settings::nextMasterCode(conn, companyId, "warehouse", "CK", liveWarehouses(companyId));
  auto id = newId(nowMs);
  conn.execute(
      "INSERT INTO warehouse (_id, company_id, code, name, state, is_default, doc, create_time, "
      "update_time) VALUES (?, ?, ?, '默认仓库', 1, 1, '{\"remark\":\"\"}', ?, ?)",
      {id, companyId, code, nowMs, nowMs});
  return id;
}

void setLock(store::Connection& conn, const std::string& companyId, const std::string& warehouseId,
             bool locked, int64_t nowMs) {
  auto row = conn.queryOne(
      "SELECT state, state_before_lock FROM warehouse WHERE company_id = ? AND _id = ? AND "
      "deleted = 0",
      {companyId, warehouseId});
  if (!row) throw err::refused("仓库不存在");
  auto state = row->integer("state");
  if (locked) {
    // Locking an already locked warehouse changes nothing, so the remembered state is not
    // overwritten with 2.
    if (state == 2) return;
    conn.execute(
        "UPDATE warehouse SET state = 2, state_before_lock = ?, update_time = ? "
        "WHERE company_id = ? AND _id = ?",
        {state, nowMs, companyId, warehouseId});
    return;
  }
  // Unlocking a warehouse that is not locked changes nothing.
  if (state != 2) return;
  // A null remembered state restores to 1.
  int64_t restored = row->isNull("state_before_lock") ? 1 : row->integer("state_before_lock");
  conn.execute(
      "UPDATE warehouse SET state = ?, state_before_lock = NULL, update_time = ? "
      "WHERE company_id = ? AND _id = ?",
      {restored, nowMs, companyId, warehouseId});
}

}  // namespace pelor::stock
