// stock/warehouse/*: the warehouse list, its create/edit, delete and stock-taking lock.
#include "actions/params.h"
#include "actions/records.h"
#include "company/warehouse_rights.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "services/services.h"
#include "settings/numbering.h"
#include "stock/stock_actions.h"
#include "stock/stock_engine.h"
#include "stock/stock_orders_read.h"
#include "stock/warehouses.h"
#include "store/dialect.h"

namespace pelor::stock {
namespace {

using actions::Call;
using nlohmann::json;

// Holds neither SELECT nor an ORDER BY. Callers prefix "SELECT " and append AND conditions to the
// base WHERE.
const char* const kColumns =
    "_id, code, name, state, is_default, doc, create_time FROM warehouse "
    "WHERE company_id = ? AND deleted = 0";

// Starts from the doc JSON so its extra keys pass through, then column values overwrite same-named
// keys. disabled is true for the default warehouse. remark defaults to "".
json rowJson(const store::Row& r) {
  auto out = actions::docOf(r.text("doc"));
  out["_id"] = r.text("_id");
  out["code"] = r.text("code");
  out["name"] = r.text("name");
  out["warehouse_name"] = r.text("name");
  out["state"] = r.integer("state");
  out["create_time"] = r.integer("create_time");
  out["disabled"] = r.integer("is_default") == 1;
  if (!out.contains("remark")) out["remark"] = "";
  return out;
}

// Keyword within the name, exact state; the default warehouse first. Without `pageNo` the
// pickers get every row as a plain list.
json list(Call& call) {
  // Parameters are the company id, then the rights parameters, then keyword and state, in the
  // order their conditions are appended.
  auto permitted = company::WarehouseRights::of(*call.member).filter("_id");
  std::string where = permitted.sql;
  store::Params params{call.member->companyId};
  params.insert(params.end(), permitted.params.begin(), permitted.params.end());
  auto keyword = actions::keywordField(call.data);
  if (!keyword.empty()) {
    store::sql::containsText(call.conn.dialect(), {"name"}, keyword).andInto(where, params);
  }
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0) {
    where += " AND state = ?";
    params.push_back(state);
  }
  const std::string order = " ORDER BY is_default DESC, create_time, _id";
  // Paging needs an object carrying pageNo; otherwise the whole filtered list is answered unpaged.
  bool paged = call.data.is_object() && call.data.contains("pageNo");
  json rows = json::array();
  if (!paged) {
    for (const auto& r : call.conn.query(std::string("SELECT ") + kColumns + where + order, params))
      rows.push_back(rowJson(r));
    return rows;
  }
  auto page = actions::pagingOf(call.data);
  // The count query spells out the base WHERE itself, because kColumns also carries the select
  // list.
  auto total = call.conn
                   .queryOne(
                       "SELECT COUNT(*) AS n FROM warehouse WHERE company_id = ? AND "
                       "deleted = 0" +
                           where,
                       params)
                   ->integer("n");
  params.push_back(page.pageSize);
  params.push_back(page.offset());
  for (const auto& r : call.conn.query(
           std::string("SELECT ") + kColumns + where + order + " LIMIT ? OFFSET ?", params))
    rows.push_back(rowJson(r));
  return actions::pageAnswer(std::move(rows), total);
}

struct WarehouseForm {
  std::string name, code, remark;
  // A new form defaults to state 1 before switchField sets it.
  int64_t state = 1;
};

WarehouseForm readForm(const json& data) {
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  WarehouseForm f;
  f.name = text::trim(actions::textField(data, "name", actions::Text::Line, "仓库名称"));
  if (f.name.empty()) throw err::badParam("请输入仓库名称");
  auto length = text::utf8Length(f.name);
  // The limit applies to the trimmed name in characters; for example, a 2-character name is
  // rejected.
  if (length < 3 || length > 10) throw err::badParam("长度在 3 - 10个字符");
  f.code = text::trim(actions::textField(data, "code"));
  if (text::utf8Length(f.code) > 32) throw err::badParam("仓库编号过长");
  f.remark = text::trim(actions::textField(data, "remark", actions::Text::Lines, "备注"));
  if (text::utf8Length(f.remark) > 200) throw err::badParam("备注最多200个字符");
  f.state = actions::switchField(data);
  return f;
}

json save(Call& call) {
  auto form = readForm(call.data.value("data", json()));
  const auto& company = call.member->companyId;
  auto id = actions::textField(call.data, "id");
  auto now = call.services.clock.nowMs();
  // The name must be unique among live warehouses of the company; on an edit the warehouse's own
  // row is excluded.
  if (call.conn.queryOne("SELECT 1 AS x FROM warehouse WHERE company_id = ? AND name = ? AND "
                         "deleted = 0 AND _id <> ?",
                         {company, form.name, id}))
    throw err::refused("仓库名称已存在");
  json doc = {{"remark", form.remark}};
  if (id.empty()) {
    // A blank code on creation is generated with the "CK" prefix. A given code must not be used by
    // a live warehouse. On edit the code is never changed.
    if (form.code.empty())
      form.code =
          settings::nextMasterCode(call.conn, company, "warehouse", "CK", liveWarehouses(company));
    else if (settings::inUse(call.conn, liveWarehouses(company), form.code))
      throw err::refused("仓库编号已存在");
    call.conn.execute(
        "INSERT INTO warehouse (_id, company_id, code, name, state, doc, create_time, "
        "update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {newId(now), company, form.code, form.name, form.state, doc.dump(), now, now});
    return nullptr;
  }
  // Warehouse rights are checked only on edit; creation is gated by the action's right code alone.
  company::WarehouseRights::of(*call.member).require(id);
  auto current = call.conn.queryOne(
      "SELECT state FROM warehouse WHERE company_id = ? AND _id = ? AND deleted = 0",
      {company, id});
  if (!current) throw err::refused("记录不存在");
  // While locked the lock stays; the chosen state is what unlocking returns to.
  bool locked = current->integer("state") == 2;
  // For example, if the warehouse is locked (state 2) and the form sends state 0, state stays 2
  // and state_before_lock becomes 0, which setLock restores on unlock.
  call.conn.execute(std::string("UPDATE warehouse SET name = ?, doc = ?, update_time = ?, ") +
                        (locked ? "state_before_lock = ?" : "state = ?") +
                        " WHERE company_id = ? AND _id = ?",
                    {form.name, doc.dump(), now, form.state, company, id});
  return nullptr;
}

// What still ties a warehouse to stock or to unfinished business; the first that holds refuses
// the delete, since the ledger, batches, serials or the sheet would point at a gone warehouse.
struct InUse {
  const char* sql;
  const char* message;
};
// The checks run in array order, each bound to (company, id). The transfer check puts the id into
// its IN placeholder, which keeps the same two-parameter order.
const InUse kInUse[] = {
    {"SELECT 1 AS x FROM stock WHERE company_id = ? AND warehouse_id = ? AND remain_count <> 0",
     "仓库中还有库存，不能删除"},
    {"SELECT 1 AS x FROM batch WHERE company_id = ? AND warehouse_id = ? AND quantity <> 0",
     "仓库中还有批次库存，不能删除"},
    {"SELECT 1 AS x FROM serial WHERE company_id = ? AND warehouse_id = ? AND state = 1",
     "仓库中还有在库序列号，不能删除"},
    // An executed sheet still moves stock here when it is voided, so only completed or voided
    // ones let the warehouse go.
    {"SELECT 1 AS x FROM transfer_orders WHERE company_id = ? AND ? IN (out_warehouse_id, "
     "into_warehouse_id) AND void = 0 AND state < 9",
     "仓库中还有未完成的调拨单，不能删除"},
    {"SELECT 1 AS x FROM invetak_orders WHERE company_id = ? AND warehouse_id = ? AND void = 0 AND "
     "state < 9",
     "仓库中还有未完成的盘点单，不能删除"},
};

json remove(Call& call) {
  const auto& company = call.member->companyId;
  auto id = actions::textField(call.data, "id");
  company::WarehouseRights::of(*call.member).require(id);
  auto row = call.conn.queryOne(
      "SELECT is_default FROM warehouse WHERE company_id = ? AND _id = ? AND deleted = 0",
      {company, id});
  if (!row) throw err::refused("记录不存在");
  // The default warehouse can never be deleted.
  if (row->integer("is_default") == 1) throw err::refused("默认仓库不能删除");
  for (const auto& check : kInUse)
    if (call.conn.queryOne(check.sql, {company, id})) throw err::refused(check.message);
  // A soft delete: the row stays with deleted = 1, so warehouseIds still lists it and only
  // live-warehouse queries skip it.
  call.conn.execute(
      "UPDATE warehouse SET deleted = 1, update_time = ? WHERE company_id = ? AND _id = ?",
      {call.services.clock.nowMs(), company, id});
  return nullptr;
}

json updateLock(Call& call) {
  // The locked key must be present; its value is then read as a flag and passed to setLock, which
  // locks or unlocks.
  if (!call.data.is_object() || !call.data.contains("locked"))
    throw err::badParam("参数格式错误: locked");
  auto id = actions::textField(call.data, "id");
  // The member must have rights to this warehouse before its lock changes.
  company::WarehouseRights::of(*call.member).require(id);
  setLock(call.conn, call.member->companyId, id, actions::flagField(call.data, "locked"),
          call.services.clock.nowMs());
  return nullptr;
}

}  // namespace

void registerStockActions(actions::ActionTable& table) {
  using actions::Tx;
  table.setCompanyTurn(postingTurn());
  // The list is open to any member, but it only shows warehouses the member's rights permit.
  table.add("stock/warehouse/list", actions::anyMember(), Tx::Read, list);
  table.add("stock/warehouse/save", actions::anyOf({"stock-warehouse-create"}), Tx::Write, save);
  table.add("stock/warehouse/delete", actions::anyOf({"stock-warehouse-delete"}), Tx::Write,
            remove);
  table.add("stock/warehouse/updateLock",
            actions::anyOf({"stock-invetak-create", "stock-warehouse-create"}), Tx::Write,
            updateLock);
  // The other stock action groups are registered in the same table, after the company turn is set.
  registerStockOrdersActions(table);
  registerTraceActions(table);
  registerStockGoodsActions(table);
  registerStockWarningActions(table);
  registerTransferActions(table);
  registerInvetakActions(table);
}

}  // namespace pelor::stock
