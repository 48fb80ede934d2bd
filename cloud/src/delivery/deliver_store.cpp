/*
 * Backs the delivery actions with reads and writes on deliver_orders and waybill, always scoped by
 * company. A request goes through requireDeliver, which refuses a voided, missing or unseen order
 * alike. decideFor then feeds the row to the rules and throws on refusal. Finally insertDeliver or
 * moveDeliver writes. moveDeliver only updates if the state still matches the one read, so two
 * racing requests cannot both move an order. deliverJson rebuilds the page shape from the doc
 * column, the typed columns and the unremoved waybills.
 */
#include "delivery/deliver_store.h"

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "documents/order_store.h"
#include "services/services.h"
#include "settings/numbering.h"

namespace pelor::delivery {

using actions::Call;
using nlohmann::json;

namespace {
// Only these keys of the stored doc reach the page; anything else in doc is dropped.
const char* kDocKeys[] = {"rec_man",      "send_id", "send_man",     "goods_name",
                          "goods_tyname", "remark",  "orders_goods", "imgs"};
}

std::optional<store::Row> findDeliver(store::Connection& conn, const std::string& companyId,
                                      const std::string& id) {
  return conn.queryOne("SELECT * FROM deliver_orders WHERE company_id = ? AND _id = ? AND void = 0",
                       {companyId, id});
}

bool visibleTo(const Call& call, const store::Row& row) {
  return call.member->holdsAny({"query-orders-all"}) || row.text("create_uid") == call.userId();
}

// An empty result means no filter. Otherwise the user id is appended to params, so the caller must
// place the condition where its "?" lines up with that position.
std::string visibilityCondition(const Call& call, store::Params& params) {
  if (call.member->holdsAny({"query-orders-all"})) return "";
  params.emplace_back(call.userId());
  return " AND d.create_uid = ?";
}

store::Row requireDeliver(Call& call, const std::string& id) {
  auto row = findDeliver(call.conn, call.member->companyId, id);
  // An order the caller may not see is refused exactly like a missing one, so its existence is not
  // revealed.
  if (!row || !visibleTo(call, *row)) throw err::refused(kMissing);
  return *row;
}

store::Row requireDeliver(Call& call) {
  return requireDeliver(call, actions::textField(call.data, "ordersId"));
}

// maker is true when the caller created the row. The holds callback captures call by reference, so
// the Actor must not outlive the call.
Actor actorOf(const Call& call, const store::Row& row) {
  return {call.member->allRights(), row.text("create_uid") == call.userId(),
          [&call](const std::vector<std::string>& codes) { return call.member->holdsAny(codes); }};
}

Decision decideFor(Call& call, DeliverAct act, const store::Row& row) {
  // saleState stays 0 unless the row is an express record. A sale that cannot be found also reads
  // as 0, which is not the completed state.
  DeliverDoc doc{static_cast<int>(row.integer("state")), row.text("source") == "express-record", 0};
  if (doc.expressRecord) {
    auto sale = documents::findOrder(call.conn, call.member->companyId,
                                     *documents::kindOfType("sales"), row.text("rel_id"));
    doc.saleState = sale ? static_cast<int>(sale->integer("state")) : 0;
  }
  auto decision = decide(act, doc, actorOf(call, row));
  if (!decision.allowed()) {
    // A missing right becomes forbidden; any other refusal text goes back as a refusal.
    if (decision.refusal == documents::kNoRight) throw err::forbidden();
    throw err::refused(decision.refusal);
  }
  return decision;
}

std::string insertDeliver(Call& call, const NewDeliver& in) {
  const auto& company = call.member->companyId;
  auto now = call.services.clock.nowMs();
  auto id = newId(now);
  // The number is drawn before the insert. The unique index on (company_id, orders_no) rejects a
  // repeated one. An ordersDate of 0 below falls back to now.
  auto number = settings::nextOrdersNo(call.conn, company, "deliver", "FH", now);
  call.conn.execute(
      "INSERT INTO deliver_orders (company_id, _id, orders_no, orders_date, state, source, "
      "rel_type, rel_id, rel_no, rec_id, weight, volume, express_code, express_name, express_no, "
      "fee_money, fee_paytype, create_uid, create_uname, doc, create_time, update_time) VALUES "
      "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {company,
       id,
       number,
       in.ordersDate ? in.ordersDate : now,
       int64_t{in.state},
       in.source,
       in.relType,
       in.relId,
       in.relNo,
       in.recId,
       in.weight,
       in.volume,
       in.expressCode,
       in.expressName,
       in.expressNo,
       in.feeMoney,
       int64_t{in.feePaytype},
       call.userId(),
       call.member->memberName,
       in.doc.dump(),
       now,
       now});
  return id;
}

void moveDeliver(Call& call, const store::Row& row, int to, const std::string& extraSets,
                 store::Params extra) {
  // Values must follow the placeholder order of the SQL: new state and time first, then extra for
  // the placeholders in extraSets, then the key and the state read earlier.
  store::Params params{int64_t{to}, call.services.clock.nowMs()};
  params.insert(params.end(), extra.begin(), extra.end());
  params.insert(params.end(), {call.member->companyId, row.text("_id"), row.integer("state")});
  // Zero rows means the order was voided or moved since it was read. For example, two takes racing
  // from state 1: the second finds state 2 and gets kChanged.
  if (call.conn.execute("UPDATE deliver_orders SET state = ?, update_time = ?" + extraSets +
                            " WHERE company_id = ? AND _id = ? AND state = ? AND void = 0",
                        params) == 0)
    throw err::refused(kChanged);
}

std::vector<WaybillEntry> liveWaybills(store::Connection& conn, const std::string& companyId,
                                       const std::string& ordersId) {
  std::vector<WaybillEntry> out;
  // Removed waybills stay in the table but are skipped here; seq keeps their order.
  for (const auto& r : conn.query(
           "SELECT _id, cp_code, cp_name, waybill_code, print_data FROM waybill WHERE company_id "
           "= ? AND deliver_orders_id = ? AND removed = 0 ORDER BY seq",
           {companyId, ordersId}))
    out.push_back({r.text("_id"), r.text("cp_code"), r.text("cp_name"), r.text("waybill_code"),
                   actions::docOf(r.text("print_data"))});
  return out;
}

json waybillJson(const WaybillEntry& w, bool withPrintData) {
  json out = {{"cpCode", w.cpCode}, {"cpName", w.cpName}, {"waybillCode", w.waybillCode}};
  if (withPrintData) out["printData"] = w.printData;
  return out;
}

json deliverJson(store::Connection& conn, const store::Row& r, bool full) {
  auto doc = actions::docOf(r.text("doc"));
  json out = json::object();
  for (const char* key : kDocKeys)
    if (doc.contains(key)) out[key] = doc[key];
  // rec_man and send_man always come out as objects, and imgs and orders_goods as arrays, even
  // when doc lacks them or holds another type.
  for (const char* key : {"rec_man", "send_man"})
    if (!out.contains(key) || !out[key].is_object()) out[key] = json::object();
  for (const char* key : {"imgs", "orders_goods"})
    if (!out.contains(key) || !out[key].is_array()) out[key] = json::array();
  for (const char* key :
       {"_id", "orders_no", "source", "rel_type", "rel_id", "rel_no", "rec_id", "express_code",
        "express_name", "express_no", "create_uid", "create_uname", "approved_name"})
    out[key] = r.text(key);
  for (const char* key : {"orders_date", "state", "void", "fee_paytype", "approve_time",
                          "create_time", "update_time"})
    out[key] = r.integer(key);
  // Stored thousandths become kg and m³, e.g. 500 becomes 0.5.
  out["weight"] = money::toJson(r.integer("weight"), 3);
  out["volume"] = money::toJson(r.integer("volume"), 3);
  out["fee_money"] = money::storedToFen(r.integer("fee_money"));
  json rets = json::array();
  // Waybills carry print data only when full is set.
  for (const auto& w : liveWaybills(conn, r.text("company_id"), r.text("_id")))
    rets.push_back(waybillJson(w, full));
  out["express_rets"] = std::move(rets);
  return out;
}

}  // namespace pelor::delivery
