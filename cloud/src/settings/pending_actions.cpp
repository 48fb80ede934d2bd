// system/pending/*: held orders. Each clerk sees, overwrites and clears only their own held
// records, so clearing a list never removes a colleague's work.
#include "actions/params.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "services/services.h"
#include "settings/settings_actions.h"

namespace pelor::settings {
namespace {

using actions::Call;
using nlohmann::json;

// Cap on the held order's data, measured in bytes of the dumped JSON text rather than in
// characters.
constexpr std::size_t kMaxHeld = 512 * 1024;

// A missing or empty ordersType means "sales", and any value other than "sales" or "purchase" is
// refused. Every query below is therefore scoped to one of these two lists.
std::string ordersType(const json& data) {
  auto type = actions::textField(data, "ordersType");
  if (type.empty()) type = "sales";
  if (type != "sales" && type != "purchase") throw err::badParam("参数格式错误: ordersType");
  return type;
}

json saveOrders(Call& call) {
  auto type = ordersType(call.data);
  auto data = call.data.value("data", json());
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  auto text = data.dump();
  // The size is checked on the same dumped text that gets stored, so whitespace and escaping count
  // toward the limit.
  if (text.size() > kMaxHeld) throw err::badParam("挂单内容过大");
  auto remark = actions::textField(call.data, "remark", actions::Text::Lines, "备注");
  if (text::utf8Length(remark) > 200) throw err::badParam("参数格式错误: remark");
  auto id = actions::textField(call.data, "ordersId");
  const auto& company = call.member->companyId;
  auto now = call.services.clock.nowMs();
  // An update matches only the caller's own record for this company and type. Zero rows changed
  // (an unknown id, a colleague's id or an id of the other type) is refused instead of creating a
  // record. create_date is reset to now, so the overwritten order moves to the top of listOrders.
  if (!id.empty()) {
    if (call.conn.execute("UPDATE pending_orders SET data = ?, remark = ?, create_date = ? "
                          "WHERE company_id = ? AND _id = ? AND create_uid = ? AND orders_type = ?",
                          {text, remark, now, company, id, call.userId(), type}) == 0)
      throw err::refused("挂单记录不存在");
    return id;
  }
  id = newId(now);
  call.conn.execute(
      "INSERT INTO pending_orders (_id, company_id, create_uid, orders_type, remark, data, "
      "create_date) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {id, company, call.userId(), type, remark, text, now});
  return id;
}

json listOrders(Call& call) {
  json rows = json::array();
  // Rows come newest first, ties broken by _id, at most 200. Stored data is parsed without
  // exceptions, so text that fails to parse yields a discarded JSON value instead of failing the
  // whole list.
  for (const auto& r : call.conn.query(
           "SELECT _id, remark, data, create_date FROM pending_orders WHERE company_id = ? AND "
           "create_uid = ? AND orders_type = ? ORDER BY create_date DESC, _id DESC LIMIT 200",
           {call.member->companyId, call.userId(), ordersType(call.data)}))
    rows.push_back({{"_id", r.text("_id")},
                    {"remark", r.text("remark")},
                    {"create_date", r.integer("create_date")},
                    {"data", json::parse(r.text("data"), nullptr, false)}});
  return rows;
}

json deleteOrders(Call& call) {
  auto type = ordersType(call.data);
  auto id = actions::textField(call.data, "ordersId");
  // Without ordersId this deletes every held order of the caller for this type; with one, only
  // that record. The affected count is not checked, so deleting an absent id still succeeds.
  std::string sql =
      "DELETE FROM pending_orders WHERE company_id = ? AND create_uid = ? AND "
      "orders_type = ?";
  store::Params params{call.member->companyId, call.userId(), type};
  if (!id.empty()) {
    sql += " AND _id = ?";
    params.push_back(id);
  }
  call.conn.execute(sql, params);
  return nullptr;
}

}  // namespace

void registerPendingActions(actions::ActionTable& table) {
  using actions::Tx;
  auto member = actions::anyMember();
  // Any member may call all three actions; the create_uid filter in each handler is what keeps
  // clerks apart.
  table.add("system/pending/saveOrders", member, Tx::Write, saveOrders);
  table.add("system/pending/listOrders", member, Tx::Read, listOrders);
  table.add("system/pending/deleteOrders", member, Tx::Write, deleteOrders);
}

}  // namespace pelor::settings
