// deliver/orders/*: delivery orders made by hand or from sales, their state actions and their
// lists. Who may act on which order in which state is decided by deliver_rules; the list, the
// detail and every action see only the orders the caller may see.
#include "actions/idempotency.h"
#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "courier/platform.h"
#include "delivery/deliver_store.h"
#include "delivery/delivery_actions.h"
#include "delivery/form_fields.h"
#include "delivery/sale_delivery.h"
#include "services/services.h"
#include "stock/stock_engine.h"
#include "store/dialect.h"

namespace pelor::delivery {
namespace {

using actions::Call;
using nlohmann::json;

const std::vector<std::string> kReaders = {"deliver-orders-query",   "deliver-orders-create",
                                           "deliver-orders-approve", "deliver-orders-delete",
                                           "deliver-orders-print",   "deliver-orders-deploy",
                                           "deliver-orders-complete"};
constexpr int64_t kDefaultWeight = 500;  // 0.5 kg
constexpr std::size_t kMaxIds = 200;

// The page sends the state it showed: an order that moved on since is not acted on.
void checkSeen(const Call& call, const store::Row& row) {
  if (!call.data.is_object() || !call.data.contains("state") || call.data["state"].is_null())
    return;
  if (actions::integerField(call.data, "state", -1) != row.integer("state"))
    throw err::refused(kChanged);
}

json listOrders(Call& call) {
  const auto& d = call.data;
  bool embedded = d.is_object() && d.contains("ordersIds");
  // A sale's delivery records: any member reads the orders they may see among the named ones.
  if (!embedded && !call.member->holdsAny(kReaders)) throw err::forbidden();
  std::string where = " FROM deliver_orders d WHERE d.company_id = ? AND d.void = 0";
  store::Params params{call.member->companyId};
  if (embedded) {
    auto ids = actions::listField(d, "ordersIds");
    if (ids.empty() || ids.size() > kMaxIds) return actions::pageAnswer(json::array(), 0);
    std::string marks;
    for (const auto& id : ids) {
      if (!id.is_string()) throw err::badParam("参数格式错误: ordersIds");
      marks += marks.empty() ? "?" : ", ?";
      params.emplace_back(id.get<std::string>());
    }
    where += " AND d._id IN (" + marks + ")";
  }
  if (d.is_object() && d.contains("state") && !d["state"].is_null() && d["state"] != "") {
    where += " AND d.state = ?";
    params.emplace_back(actions::integerField(d, "state", 0));
  }
  if (auto keyword = actions::keywordField(d); !keyword.empty()) {
    store::sql::containsText(call.conn.dialect(), {"d.orders_no", "d.rel_no", "d.express_no"},
                             keyword)
        .andInto(where, params);
  }
  where += visibilityCondition(call, params);
  auto page = actions::pagingOf(d);
  auto total = call.conn.queryOne("SELECT COUNT(*) AS n" + where, params)->integer("n");
  params.insert(params.end(), {page.pageSize, page.offset()});
  json rows = json::array();
  for (const auto& r : call.conn.query(
           "SELECT d.*" + where + " ORDER BY d.orders_date DESC, d._id DESC LIMIT ? OFFSET ?",
           params))
    rows.push_back(deliverJson(call.conn, r, false));
  return actions::pageAnswer(std::move(rows), total);
}

json getOrders(Call& call) { return deliverJson(call.conn, requireDeliver(call), true); }

json formOf(const Call& call) {
  auto form = call.data.is_object() ? call.data.value("data", json()) : json();
  if (!form.is_object()) throw err::badParam("参数格式错误: data");
  return form;
}

// The fields of a custom order the form sent, checked; only those present are taken, so an
// edit leaves the sale link, the pictures and the lines as they are.
void takeCustomFields(const json& form, json& doc, NewDeliver& in, bool creating) {
  auto has = [&](const char* key) { return creating || form.contains(key); };
  if (has("orders_date")) {
    in.ordersDate = actions::dateField(form, "orders_date", 0);
    if (in.ordersDate <= 0) throw err::refused("请选择发货日期");
  }
  if (has("rec_man")) {
    doc["rec_man"] = addressBlock(form.value("rec_man", json()), "rec_man");
    requireReceiver(doc["rec_man"]);
  }
  if (has("send_man")) doc["send_man"] = addressBlock(form.value("send_man", json()), "send_man");
  if (has("goods_name")) {
    doc["goods_name"] = boundedText(form, "goods_name", 100);
    if (doc["goods_name"] == "") throw err::refused("请填写物品名称");
  }
  if (has("goods_tyname")) doc["goods_tyname"] = boundedText(form, "goods_tyname", 50);
  if (has("remark")) doc["remark"] = boundedText(form, "remark", 200);
  if (has("rel_no")) in.relNo = boundedText(form, "rel_no", 50);
  in.weight = thousandths(form, "weight", creating ? kDefaultWeight : in.weight);
  in.volume = thousandths(form, "volume", in.volume);
}

json saveCustom(Call& call, const json& form, const std::string& id) {
  NewDeliver in;
  if (id.empty()) {
    if (!call.member->holdsAny({"deliver-orders-create"})) throw err::forbidden();
    takeCustomFields(form, in.doc, in, true);
    return {{"_id", insertDeliver(call, in)}};
  }
  auto row = requireDeliver(call, id);
  decideFor(call, DeliverAct::Edit, row);
  auto doc = actions::docOf(row.text("doc"));
  in.ordersDate = row.integer("orders_date");
  in.relNo = row.text("rel_no");
  in.weight = row.integer("weight");
  in.volume = row.integer("volume");
  takeCustomFields(form, doc, in, false);
  if (call.conn.execute(
          "UPDATE deliver_orders SET orders_date = ?, rel_no = ?, weight = ?, volume = ?, doc = ?, "
          "update_time = ? WHERE company_id = ? AND _id = ? AND state = ? AND void = 0",
          {in.ordersDate, in.relNo, in.weight, in.volume, doc.dump(), call.services.clock.nowMs(),
           call.member->companyId, id, row.integer("state")}) == 0)
    throw err::refused(kChanged);
  return {{"_id", id}};
}

json saveOrders(Call& call) {
  auto form = formOf(call);
  auto id = actions::textField(call.data, "id");
  if (actions::textField(call.data, "from") == "express-record")
    return saveExpressRecord(call, form, id);
  if (!id.empty()) {
    // An express record is edited as one, whichever dialog sends it.
    auto row = findDeliver(call.conn, call.member->companyId, id);
    if (row && row->text("source") == "express-record") return saveExpressRecord(call, form, id);
  }
  return saveCustom(call, form, id);
}

json approvedOrders(Call& call) {
  auto row = requireDeliver(call);
  checkSeen(call, row);
  auto d = decideFor(call, DeliverAct::Approve, row);
  moveDeliver(call, row, d.newState, ", approved_uid = ?, approved_name = ?, approve_time = ?",
              {call.userId(), call.member->memberName, call.services.clock.nowMs()});
  return nullptr;
}

json completeOrders(Call& call) {
  auto row = requireDeliver(call);
  checkSeen(call, row);
  moveDeliver(call, row, decideFor(call, DeliverAct::Complete, row).newState);
  return nullptr;
}

// Voids the order and takes its waybills off; the platform is told after the commit, so a slow
// or failing platform never holds the database or keeps the order alive.
json deleteOrders(Call& call) {
  struct Voided {
    std::vector<WaybillEntry> waybills;
  };
  auto voided = actions::writeStep(call, [&] {
    auto row = requireDeliver(call);
    checkSeen(call, row);
    decideFor(call, DeliverAct::Void, row);
    const auto& company = call.member->companyId;
    auto now = call.services.clock.nowMs();
    if (call.conn.execute("UPDATE deliver_orders SET void = 1, update_time = ? WHERE company_id = "
                          "? AND _id = ? AND state = ? AND void = 0",
                          {now, company, row.text("_id"), row.integer("state")}) == 0)
      throw err::refused(kChanged);
    Voided out{liveWaybills(call.conn, company, row.text("_id"))};
    call.conn.execute(
        "UPDATE waybill SET removed = 1 WHERE company_id = ? AND deliver_orders_id = ?",
        {company, row.text("_id")});
    return out;
  });
  cancelOnPlatform(call, voided.waybills);
  return nullptr;
}

}  // namespace

void registerDeliverOrderActions(actions::ActionTable& table) {
  using actions::Tx;
  auto member = actions::anyMember();
  auto readers = actions::anyOf(kReaders);
  table.add("deliver/orders/listOrders", member, Tx::Read, listOrders);
  table.add("deliver/orders/getOrders", readers, Tx::Read, getOrders);
  // Making a delivery order reads its sale whole (stock documents, settlements, refunds), which
  // the postings beside it change: it takes the posting turn rather than collide with them and
  // run again. Only these number delivery orders, so the turn queues them on their counter too.
  const actions::Counters posting = {stock::postingTurn()};
  table.add("deliver/orders/saveOrders", member, Tx::Write,
            actions::idempotentCreate(saveOrders, actions::whenEmpty("id")), posting);
  table.add("deliver/orders/createOrdersByWith", member, Tx::Write,
            actions::idempotentCreate(createOrdersByWith), posting);
  table.add("deliver/orders/approvedOrders", readers, Tx::Write, approvedOrders);
  table.add("deliver/orders/completeOrders", readers, Tx::Write, completeOrders);
  table.add("deliver/orders/deleteOrders", member, Tx::Own, deleteOrders);
}

}  // namespace pelor::delivery
