// K/saveOrders, getOrders and the state actions of the four trade-document kinds. Every
// rule of who may do what in which state is decided by order_rules, whatever the page shows.

#include "actions/idempotency.h"
#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"
#include "delivery/sale_delivery.h"
#include "documents/advance_orders.h"
#include "documents/documents_actions.h"
#include "documents/order_draft.h"
#include "documents/order_prices.h"
#include "documents/order_record.h"
#include "documents/order_rules.h"
#include "documents/order_store.h"
#include "documents/order_visibility.h"
#include "documents/party_snapshot.h"
#include "documents/refund_source.h"
#include "finance/party_arrears.h"
#include "parties/customers.h"
#include "reports/sales_facts.h"
#include "services/services.h"
#include "settings/numbering.h"
#include "stock/order_source.h"
#include "stock/stock_engine.h"

namespace pelor::documents {
namespace {

using actions::Call;
using nlohmann::json;

constexpr const char* kChanged = "单据状态已变更，请刷新";

Actor actorOf(const Call& call, const std::string& createUid) {
  return {call.member->allRights(), createUid == call.userId(),
          [&call](const std::vector<std::string>& codes) { return call.member->holdsAny(codes); }};
}

// The party's name, refusing one that is missing, deleted or (a customer) not the caller's to
// see: a document is made only for a party its maker may read.
store::Statement supplierRead(const Call& call, const std::string& id) {
  return {"SELECT name FROM supplier WHERE company_id = ? AND _id = ? AND deleted = 0",
          {call.member->companyId, id}};
}

std::string partyName(Call& call, const OrderKind& kind, const std::string& id) {
  if (kind.party == Party::Customer) return parties::visibleCustomerName(call, id);
  auto read = supplierRead(call, id);
  auto r = call.conn.queryOne(read.sql, read.params);
  if (!r) throw err::refused("供应商不存在");
  return r->text("name");
}

// The read partyName makes for the party the call names, if it names one.
std::optional<store::Statement> partyRead(const Call& call, const OrderKind& kind) {
  auto data = call.data.find("data");  // end() when the body is not an object
  if (data == call.data.end()) return std::nullopt;
  auto party = data->find(kind.partyColumn());
  if (party == data->end() || !party->is_string()) return std::nullopt;
  auto id = party->get<std::string>();
  return kind.party == Party::Customer ? parties::customerRead(call, id) : supplierRead(call, id);
}

// The party and numbering reads of a save go with its goods' check: one round trip for all.
void readSaveAhead(Call& call, const OrderKind& kind, bool creates) {
  if (auto read = partyRead(call, kind)) call.conn.readAhead({std::move(*read)});
  if (creates) settings::readOrdersNoAhead(call.conn, call.member->companyId, kind.type);
}

// The save's step before the turn: the document read against the goods (draftSave). The write of
// a new document read so runs first, besides the draft's checks, the read of its party and the
// numbering: foreseen, they all go with the write's first round trip, and the turn is crossed in
// two (the other one takes the document's rows and the commit).
std::any prepareSave(Call& call, const OrderKind& kind) {
  auto draft = draftSave(call, kind);
  if (!draft.has_value() || !actions::textField(call.data, "ordersId").empty()) return draft;
  if (auto read = partyRead(call, kind)) call.foreseen.push_back({std::move(*read)});
  for (auto& step : numberingAhead(call.conn, kind, call.member->companyId, call.nowMs))
    call.foreseen.push_back(std::move(step));
  return draft;
}

// The salesperson: the caller, unless an administrator names another member.
Maker makerOf(Call& call, const OrderInput& in) {
  Maker m{call.userId(), call.member->memberName, call.member->memberId, call.member->memberName};
  if (!call.member->allRights() || in.createMid.empty()) return m;
  auto r =
      call.conn.queryOne("SELECT name FROM member WHERE company_id = ? AND _id = ? AND deleted = 0",
                         {call.member->companyId, in.createMid});
  if (!r) throw err::refused("业务员不存在");
  m.mid = in.createMid;
  m.mname = r->text("name");
  return m;
}

store::Row requireOrder(Call& call, const OrderKind& kind) {
  return requireVisibleOrder(call, kind, actions::textField(call.data, "ordersId"));
}

// The page sends what it showed: the state of the button pressed (the same button is another step
// in another state), the revision of the document a form was filled from. A document that moved
// on since is not acted on.
void checkSeen(const Call& call, const store::Row& row, const char* key = "state") {
  if (!call.data.is_object() || !call.data.contains(key) || call.data[key].is_null()) return;
  if (actions::integerField(call.data, key, -1) != row.integer(key)) throw err::refused(kChanged);
}

void enforce(const Decision& d) {
  if (d.allowed()) return;
  if (d.refusal == kNoRight) throw err::forbidden();
  throw err::refused(d.refusal);
}

json save(Call& call, const OrderKind& kind) {
  const auto& company = call.member->companyId;
  auto now = call.nowMs;
  auto id = actions::textField(call.data, "ordersId");
  std::optional<store::Row> row;
  if (!id.empty()) {
    row = requireVisibleOrder(call, kind, id);
    checkSeen(call, *row, "revision");
    enforce(decide(kind, OrderAct::Edit,
                   {static_cast<int>(row->integer("state")), 0, isLinked(call.conn, company, id)},
                   actorOf(call, row->text("create_uid"))));
  } else if (!call.member->holdsAny({kind.code("create")})) {
    throw err::forbidden();
  }
  readSaveAhead(call, kind, !row);
  auto in = orderInput(call, kind, now);
  auto party = partyName(call, kind, in.partyId);
  checkRefundSource(call, in, id);
  if (!row) {
    auto prepareId = in.prepareId;
    if (!prepareId.empty()) requireAdvanceOrder(call.conn, company, prepareId, "");
    auto maker = makerOf(call, in);
    auto made = insertOrder(call.conn, kind, company, std::move(in), party, maker, now);
    if (!prepareId.empty()) syncAdvanceOrder(call.conn, company, prepareId);
    return made;
  }
  Kept kept{id,
            row->text("orders_no"),
            row->integer("orders_date"),
            {row->text("create_uid"), row->text("create_uname"), row->text("create_mid"),
             row->text("create_mname")},
            actions::docOf(row->text("doc")),
            row->text("prepare_id"),
            row->integer("state")};
  if (call.member->allRights() && !in.createMid.empty()) {
    auto chosen = makerOf(call, in);
    kept.maker.mid = chosen.mid;
    kept.maker.mname = chosen.mname;
  }
  replaceOrder(call.conn, kind, company, std::move(in), party, kept, now);
  // An approved document edited may owe another amount, or be another party's.
  finance::trackOrderArrears(call.conn, company, *row);
  if (kind.party == Party::Customer) reports::trackSalesOrder(call.conn, company, id);
  if (!kept.prepareId.empty()) syncAdvanceOrder(call.conn, company, kept.prepareId);
  return id;
}

// What get reads, sent ahead with the caller's check (actions::ReadAheadAsMember).
std::vector<store::Statement> getReads(const Call& call, const OrderKind& kind) {
  auto id = actions::textField(call.data, "ordersId");
  if (id.empty() || !readsOrders(call, kind)) return {};
  auto reads = orderTextReads(kind, call.member->companyId, id);
  reads.insert(reads.begin(), orderRead(kind, call.member->companyId, id));
  return reads;
}

// The document's other reads go with the read of its header, in one round trip: nothing of them
// is answered unless the header is found and visible.
json get(Call& call, const OrderKind& kind) {
  auto id = actions::textField(call.data, "ordersId");
  if (!id.empty()) call.conn.readAhead(orderTextReads(kind, call.member->companyId, id));
  call.dataText = std::make_shared<const std::string>(
      orderText(call.conn, kind, requireVisibleOrder(call, kind, id), seesCosts(call)));
  return nullptr;
}

// Moves the document by a compare-and-set on its state, so two racing acts cannot both pass.
void moveState(Call& call, const store::Row& row, int to, const std::string& extraSets = "",
               store::Params extra = {}) {
  store::Params params{int64_t{to}, call.services.clock.nowMs()};
  params.insert(params.end(), extra.begin(), extra.end());
  params.insert(params.end(), {call.member->companyId, row.text("_id"), row.integer("state")});
  if (call.conn.execute("UPDATE orders SET state = ?, update_time = ?" + extraSets +
                            " WHERE company_id = ? AND _id = ? AND state = ? AND void = 0",
                        params) == 0)
    throw err::refused(kChanged);
}

// The stock documents of an order complete with it, and are open again when it is reopened.
void markStockDocuments(Call& call, const store::Row& row, int state) {
  call.conn.execute(
      "UPDATE stock_orders SET state = ?, update_time = ? WHERE company_id = ? AND "
      "rel_orders_id = ? AND void = 0",
      {int64_t{state}, call.services.clock.nowMs(), call.member->companyId, row.text("_id")});
}

DocState stateOf(Call& call, const OrderKind& kind, const store::Row& row) {
  const auto& company = call.member->companyId;
  int state = static_cast<int>(row.integer("state"));
  return {state, static_cast<int>(row.integer("prev_state")),
          isLinked(call.conn, company, row.text("_id")),
          kind.isSales() && state == 2 && hasRefunds(call.conn, company, row.text("_id")),
          delivery::hasLiveDelivery(call.conn, company, row.text("_id"))};
}

// The state a document landed in, answered with each state action so the page shows it at once.
json landedState(Call& call, const OrderKind& kind) {
  return {{"state", requireOrder(call, kind).integer("state")}};
}

json act(Call& call, const OrderKind& kind, OrderAct what) {
  auto row = requireOrder(call, kind);
  checkSeen(call, row);
  auto d = decide(kind, what, stateOf(call, kind, row), actorOf(call, row.text("create_uid")));
  enforce(d);
  switch (what) {
    case OrderAct::Approve:
      checkRefundApproval(call.conn, call.member->companyId, row);
      moveState(call, row, d.newState, ", approved_uid = ?, approved_name = ?, approve_time = ?",
                {call.userId(), call.member->memberName, call.services.clock.nowMs()});
      recordApprovalPrices(call.conn, kind, call.member->companyId, row.text("_id"),
                           row.text(kind.partyColumn()), call.services.clock.nowMs());
      break;
    case OrderAct::Complete:
      moveState(call, row, d.newState, ", prev_state = ?", {row.integer("state")});
      markStockDocuments(call, row, 9);
      break;
    case OrderAct::Cancel:
      if (d.newState == 1) {
        // Undoing the stock step voids every live stock document made from the order; the
        // engine gives the quantities back and returns the order to approved.
        stock::undoOrderStock(call.conn, call.member->companyId, row.text("_id"),
                              company::WarehouseRights::of(*call.member),
                              call.services.clock.nowMs());
        if (auto now = requireOrder(call, kind); now.integer("state") != 1) moveState(call, now, 1);
        break;
      }
      moveState(call, row, d.newState);
      if (row.integer("state") == 9) markStockDocuments(call, row, 1);
      break;
    case OrderAct::Void:
      if (call.conn.execute("UPDATE orders SET void = 1, update_time = ? WHERE company_id = ? "
                            "AND _id = ? AND state = ? AND void = 0",
                            {call.services.clock.nowMs(), call.member->companyId, row.text("_id"),
                             row.integer("state")}) == 0)
        throw err::refused(kChanged);
      if (!row.text("prepare_id").empty())
        syncAdvanceOrder(call.conn, call.member->companyId, row.text("prepare_id"));
      break;
    default:
      moveState(call, row, d.newState);
  }
  // Approving makes the total owed; voiding an approved document takes it back.
  finance::trackOrderArrears(call.conn, call.member->companyId, row);
  // And counts it in the sales statistics, or no longer.
  if (kind.party == Party::Customer)
    reports::trackSalesOrder(call.conn, call.member->companyId, row.text("_id"));
  return what == OrderAct::Void ? json(nullptr) : landedState(call, kind);
}

// One line applying what is left of an order line: in the line's unit when the remainder is a
// whole number of them, else in the base unit, so the order line ends exactly done. The stock
// engine values it.
stock::MoveLine remainderLine(const store::Row& l) {
  int64_t rest = l.integer("base_cnt") - l.integer("stock_base_cnt");
  int64_t scale = l.integer("unit_scale") > 0 ? l.integer("unit_scale") : 1000;
  auto doc = actions::docOf(l.text("doc"));
  stock::MoveLine line{.goodsId = l.text("goods_id"),
                       .skuId = l.text("goods_sku_id"),
                       .goodsName = l.text("goods_name"),
                       .unit = l.text("goods_unit"),
                       .qty = money::mulDiv(rest, 1000, scale),
                       .srcLineId = l.text("line_id")};
  if (money::mulDiv(line.qty, scale, 1000) != rest) {
    line.unit.clear();
    line.qty = rest;
  }
  for (const char* key : {"goods_img", "goods_no", "goods_spec", "remark"})
    if (doc.contains(key)) line.doc[key] = doc[key];
  return line;
}

// The whole remainder of an approved order into (or out of) one warehouse, as one stock
// document the caller approves at once. Traced lines need their batches or serials named, so
// they go through the stock document form instead.
json applyStock(Call& call, const OrderKind& kind) {
  auto row = requireOrder(call, kind);
  int stkType = stock::source::stkTypeFor(kind.type);
  if (!call.member->holdsAny({kind.applyCode, stkType < 0 ? "stock-out" : "stock-into"}))
    throw err::forbidden();
  checkSeen(call, row);
  if (row.integer("state") != 1) throw err::refused(kWrongState);
  auto warehouseId = actions::textField(call.data, "warehouseId");
  if (warehouseId.empty()) throw err::refused("请选择仓库");
  stock::Document doc;
  doc.companyId = call.member->companyId;
  doc.stkType = stkType;
  doc.originKind = "order";
  doc.warehouseId = warehouseId;
  doc.ordersDate = call.services.clock.nowMs();
  doc.state = 1;
  doc.createUid = call.userId();
  doc.createUname = call.member->memberName;
  doc.relOrdersType = kind.type;
  doc.relOrdersId = row.text("_id");
  doc.rights = company::WarehouseRights::of(*call.member);
  for (const auto& l : call.conn.query(
           "SELECT * FROM orders_goods WHERE company_id = ? AND orders_id = ? AND goods_id <> '' "
           "AND base_cnt <> stock_base_cnt ORDER BY seq",
           {call.member->companyId, row.text("_id")})) {
    if (l.integer("trace_type") != 0)
      throw err::refused(stkType < 0 ? "含追溯商品，请使用部分出库" : "含追溯商品，请使用部分入库");
    doc.lines.push_back(remainderLine(l));
  }
  if (doc.lines.empty()) throw err::refused(kWrongState);
  auto stockOrdersId = stock::post(call.conn, doc, call.services.clock.nowMs()).ordersId;
  auto answer = landedState(call, kind);
  answer["stockOrdersId"] = stockOrdersId;
  return answer;
}

// Delivery details and remarks of a sale, each entry of `upDatas` one kind of change.
json update(Call& call, const OrderKind& kind) {
  auto row = requireOrder(call, kind);
  enforce(decide(kind, OrderAct::Update, stateOf(call, kind, row),
                 actorOf(call, row.text("create_uid"))));
  auto doc = actions::docOf(row.text("doc"));
  auto deliverType = row.integer("deliver_type");
  auto deliverDate = row.integer("deliver_date");
  auto remark = row.text("remark");
  auto changes = actions::listField(call.data, "upDatas");
  if (changes.size() > 10) throw err::badParam("参数格式错误: upDatas");
  for (const auto& c : changes) {
    auto type = actions::textField(c, "type");
    if (type == "deliver") {
      deliverType = deliverTypeField(c, "deliverType", static_cast<int>(deliverType));
      deliverDate = actions::dateField(c, "deliverDate", 0);
      auto& store = doc["store"];
      if (!store.is_object()) store = json::object();
      store.update(partyAddress(c.value("bizInfo", json::object())));
    } else if (type == "remark" || type == "createRemark") {
      auto text = actions::textField(c, "remark", actions::Text::Lines, "备注");
      if (text::utf8Length(text) > 600) throw err::badParam("备注最多600个字符");
      if (type == "remark") {
        remark = text;
        doc["remark"] = text;
        doc["orders_remark"] = text;
      } else {
        doc["create_remark"] = text;
      }
    } else {
      throw err::badParam("参数格式错误: type");
    }
  }
  if (doc.dump().size() > 64 * 1024) throw err::badParam("单据内容过大");
  call.conn.execute(
      "UPDATE orders SET deliver_type = ?, deliver_date = ?, remark = ?, doc = ?, update_time = ? "
      "WHERE company_id = ? AND _id = ? AND void = 0",
      {deliverType, deliverDate, remark, doc.dump(), call.services.clock.nowMs(),
       call.member->companyId, row.text("_id")});
  return nullptr;
}

}  // namespace

void registerDocumentsActions(actions::ActionTable& table) {
  using actions::Tx;
  for (const auto& kind : orderKinds()) {
    const OrderKind* k = &kind;
    auto name = [k](const char* action) { return k->folder + "/" + action; };
    auto readers = actions::anyOf(orderReaderCodes(*k));
    table.add(name("getOrders"), readers, Tx::Read, [k](Call& c) {
      if (!readsOrders(c, *k)) throw err::forbidden();
      return get(c, *k);
    });
    table.readAheadAsMember(name("getOrders"), [k](const Call& c) { return getReads(c, *k); });
    table.add(name("listOrders"), readers, Tx::Read, [k](Call& c) { return listOrders(c, *k); });
    table.readAheadAsMember(name("listOrders"),
                            [k](const Call& c) { return listOrdersReads(c, *k); });
    table.add(name("getOrdersView"), actions::anyOf({k->code("print")}), Tx::Read,
              [k](Call& c) { return ordersView(c, *k); });
    table.add(name("exportOrders"), actions::anyOf({k->code("export")}), Tx::Read,
              [k](Call& c) { return exportOrders(c, *k); });
    // Who may save, and act on, which document in which state is decided per document.
    auto member = actions::anyMember();
    // A double-submitted new document (same key, or same body within the window) is created once.
    auto saving = actions::idempotentCreate([k](Call& c) { return save(c, *k); },
                                            actions::whenEmpty("ordersId"),
                                            [k](Call& c) { return prepareSave(c, *k); });
    // Every write to the documents changes their version (orders_version): the writers of a
    // company's documents take the posting turn, which the postings and settlements that change
    // them take too, rather than collide on it and run again. Only saves number documents of a
    // kind, so the turn queues them on their counter too.
    const actions::Counters posting = {stock::postingTurn()};
    table.add(name("saveOrders"), member, Tx::Write, std::move(saving.handler), posting,
              std::move(saving.prepare));
    const std::pair<const char*, OrderAct> acts[] = {{"approvedOrders", OrderAct::Approve},
                                                     {"completeOrders", OrderAct::Complete},
                                                     {"cancelOrders", OrderAct::Cancel},
                                                     {"deleteOrders", OrderAct::Void}};
    // State actions book or unbook stock (cancel), change the stock documents (complete), or
    // read what postings write (approval reads the goods' cost; a void reads the stock
    // documents): they take the posting turn rather than collide with the postings.
    for (const auto& [action, what] : acts)
      table.add(
          name(action), member, Tx::Write, [k, w = what](Call& c) { return act(c, *k, w); },
          posting);
    table.add(
        name("applyStockOrders"), member, Tx::Write, [k](Call& c) { return applyStock(c, *k); },
        posting);
    if (kind.isSales()) {
      table.add(
          name("deliverOrders"), member, Tx::Write,
          [k](Call& c) { return act(c, *k, OrderAct::Deliver); }, posting);
      table.add(
          name("updateOrders"), member, Tx::Write, [k](Call& c) { return update(c, *k); }, posting);
    }
  }
}

}  // namespace pelor::documents
