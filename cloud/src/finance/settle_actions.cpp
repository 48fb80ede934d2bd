// finance/receipt|payment|chargeoff/* and finance/settle/listOrders: money documents as the
// pages create, list, read, approve, charge off, void and export them. Who may do what in which
// state is checked here whatever the page offers; the effects are the engine's.
#include "finance/settle_actions.h"

#include <ctime>

#include "actions/idempotency.h"
#include "actions/params.h"
#include "actions/records.h"
#include "actions/xlsx_export.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"
#include "documents/order_visibility.h"
#include "finance/accounts.h"
#include "finance/settle_engine.h"
#include "parties/customers.h"
#include "services/services.h"
#include "stock/stock_engine.h"
#include "store/dialect.h"

namespace pelor::finance {
namespace {

using actions::Call;
using nlohmann::json;

constexpr const char* kMissing = "单据不存在";
constexpr const char* kWrongState = "当前单据状态不允许该操作";

// The caller's user id and member name, passed to the engine's insert, approve and void calls.
Person personOf(const Call& call) { return {call.userId(), call.member->memberName}; }

// Members with all rights pass every code check.
bool holds(const Call& call, const std::vector<std::string>& codes) {
  return call.member->allRights() || call.member->holdsAny(codes);
}

// Without the right to see every document, a member sees only their own.
bool seesAll(const Call& call) { return holds(call, {"query-orders-all"}); }

store::Row requireDoc(Call& call, Family family) {
  auto row =
      findSettlement(call.conn, call.member->companyId, actions::textField(call.data, "ordersId"));
  if (!row || row->text("orders_type") != ordersTypeOf(family)) throw err::refused(kMissing);
  // A missing document, one of another family, and someone else's document the caller may not see
  // all get the same refusal. The answer does not disclose that a hidden document exists.
  if (!seesAll(call) && row->text("create_uid") != call.userId()) throw err::refused(kMissing);
  return *row;
}

json lineJson(const store::Row& r) {
  // Starts from the stored doc JSON and then writes columns over it, so columns win over
  // same-named doc keys. Quantities and amounts convert from their stored units.
  auto out = actions::docOf(r.text("doc"));
  if (!out.contains("remark")) out["remark"] = "";
  out["_id"] = r.text("_id");
  out["side"] = r.text("side");
  for (const char* key : {"orders_id", "orders_type", "orders_no"}) out[key] = r.text(key);
  out["orders_date"] = r.integer("orders_date");
  out["orders_goods_cnt"] = money::storedToQty(r.integer("orders_goods_cnt"));
  for (const char* key : {"orders_total_money", "unsettle_money", "settle_money", "discount_money",
                          "chargeoff_money"})
    out[key] = money::storedToFen(r.integer(key));
  out["settle_state"] = r.integer("settle_state");
  return out;
}

}  // namespace

json settlementJson(store::Connection& conn, const store::Row& r, bool withLines) {
  // Same layering as lineJson: doc JSON first, columns over it. Columns stored as 1/0 flags become
  // booleans.
  auto out = actions::docOf(r.text("doc"));
  if (!out.contains("vouchers")) out["vouchers"] = json::array();
  out["_id"] = r.text("_id");
  for (const char* key :
       {"orders_type", "orders_no", "biz_id", "biz_name", "account_id", "account_name", "remark",
        "create_uid", "create_uname", "approved_name", "parent_id", "subject_id"})
    out[key] = r.text(key);
  for (const char* key :
       {"settle_type", "orders_date", "state", "biz_type", "approve_time", "create_time"})
    out[key] = r.integer(key);
  for (const char* key : {"actual_money", "discount_money", "chargeoff_money", "fee_money"})
    out[key] = money::storedToFen(r.integer(key));
  out["chargeoff_end"] = r.integer("chargeoff_end") == 1;
  out["preset"] = r.integer("preset") == 1;
  if (!withLines) return out;
  json lines = json::array();
  // With lines, one query per document fetches its settle lines in seq order.
  for (const auto& l : conn.query(
           "SELECT * FROM settle_line WHERE company_id = ? AND settle_orders_id = ? ORDER BY seq",
           {r.text("company_id"), r.text("_id")}))
    lines.push_back(lineJson(l));
  out["orders_list"] = std::move(lines);
  return out;
}

namespace {

// The body of a create: the receipt form sends { ordersId, data }; the charge-off form wraps
// both into `data` ({ data: { ordersId, data } }). Either is accepted.
const json& documentOf(const json& body) {
  // Returned by reference when there is no data object, so readSettlement gets a null body rather
  // than a dangling reference.
  static const json none;
  auto it = body.find("data");
  if (it == body.end() || !it->is_object()) return none;
  auto inner = it->find("data");
  // The nested `data` is taken only when the outer object has no settle_type. E.g. { data: {
  // ordersId, data: { settle_type: 10 } } } yields the inner object, while a plain document that
  // carries settle_type stays as is.
  if (inner != it->end() && inner->is_object() && !it->contains("settle_type")) return *inner;
  return *it;
}

std::string sentId(const json& body) {
  auto id = actions::textField(body, "ordersId");
  auto wrapped = body.find("data");
  // A top-level ordersId wins; the wrapped one is read only under the same no-settle_type rule as
  // documentOf.
  if (id.empty() && wrapped != body.end() && wrapped->is_object() &&
      wrapped->contains("ordersId") && !wrapped->contains("settle_type"))
    id = actions::textField(*wrapped, "ordersId");
  return id;
}

json create(Call& call, Family family) {
  // Money documents are not edited: a mistaken one is voided and made again.
  if (!sentId(call.data).empty()) throw err::refused("单据不支持修改，请作废后重新开单");
  // One timestamp serves both parsing and inserting, so both see the same moment.
  auto now = call.services.clock.nowMs();
  auto in = readSettlement(documentOf(call.data), family, now);
  // A money document acts on its party and on the orders it settles: both must be the caller's
  // to see.
  if (in.type->party == PartyKind::Customer) parties::visibleCustomerName(call, in.bizId);
  std::vector<std::string> orders;
  for (const auto& l : in.lines) orders.push_back(l.ordersId);
  documents::requireVisibleOrders(call, orders);
  // Amount checks run only after both visibility checks pass, so an unseen party or order is
  // refused before any figures are compared.
  checkSettlement(call.conn, call.member->companyId, in);
  return insertSettlement(call.conn, call.member->companyId, in, personOf(call), now);
}

json get(Call& call, Family family) {
  return settlementJson(call.conn, requireDoc(call, family), true);
}

// Clauses and their parameters are appended together, so placeholders and values stay in the same
// order.
struct Filter {
  std::string where;
  store::Params params;
  void add(const std::string& sql, store::Params p = {}) {
    where += " AND " + sql;
    params.insert(params.end(), p.begin(), p.end());
  }
};

// The state filter: "" or 0 as they are, or a one-element list of 1, 2 (待核销) or 9.
void stateFilter(Filter& f, const json& data) {
  auto it = data.find("state");
  // Absent, null or empty-text state means no state filter.
  if (it == data.end() || it->is_null() || *it == "") return;
  json v = *it;
  if (v.is_array()) {
    if (v.empty()) return;
    // Several states at once are refused rather than combined.
    if (v.size() > 1) throw err::badParam("参数格式错误: state");
    v = v[0];
  }
  // The single value is wrapped in a one-key object so integerField can read it, e.g. [1] becomes
  // { state: 1 }.
  auto state = actions::integerField(json{{"state", v}}, "state", 0);
  // State 2 is not a stored state. It selects approved advances (settle types 30 and 40) whose
  // charge-off has not ended.
  if (state == 2)
    f.add("s.state = 1 AND s.settle_type IN (30, 40) AND s.chargeoff_end = 0");
  else
    f.add("s.state = ?", {state});
}

Filter filterOf(Call& call, Family family) {
  static const json none = json::object();
  // A non-object body is read as empty, so only the base filter applies.
  const auto& d = call.data.is_object() ? call.data : none;
  Filter f;
  f.where = " WHERE s.company_id = ? AND s.orders_type = ? AND s.void = 0";
  f.params = {call.member->companyId, std::string(ordersTypeOf(family))};
  if (auto biz = actions::textField(d, "bizId"); !biz.empty()) {
    f.add("s.biz_id = ?", {biz});
    // bizType narrows only when bizId is given.
    if (auto t = actions::integerField(d, "bizType", 0); t > 0) f.add("s.biz_type = ?", {t});
  }
  if (auto member = actions::textField(d, "memberId"); !member.empty())
    f.add(
        "s.create_uid IN (SELECT user_id FROM member WHERE company_id = s.company_id AND _id = ?)",
        {member});
  if (auto account = actions::textField(d, "accountId"); !account.empty())
    f.add("s.account_id = ?", {account});
  if (auto type = actions::integerField(d, "settleType", 0); type > 0)
    f.add("s.settle_type = ?", {type});
  stateFilter(f, d);
  if (auto from = actions::rangeStartField(d, "startDay")) f.add("s.orders_date >= ?", {*from});
  if (auto to = actions::rangeEndField(d, "endDay")) f.add("s.orders_date <= ?", {*to});
  if (auto keyword = actions::keywordField(d); !keyword.empty()) {
    auto hit = store::sql::containsText(call.conn.dialect(),
                                        {"s.orders_no", "s.biz_name", "s.remark"}, keyword);
    f.add(hit.sql, hit.params);
  }
  // The own-documents limit comes last, so its parameter follows all earlier ones.
  if (!seesAll(call)) f.add("s.create_uid = ?", {call.userId()});
  return f;
}

json list(Call& call, Family family) {
  auto f = filterOf(call, family);
  auto page = actions::pagingOf(call.data);
  // The total uses the same filter without paging, so it counts every match.
  auto total = call.conn.queryOne("SELECT COUNT(*) AS n FROM settle_orders s" + f.where, f.params)
                   ->integer("n");
  auto params = f.params;
  // LIMIT and OFFSET values are appended after the filter's parameters to match the placeholders'
  // order.
  params.insert(params.end(), {page.pageSize, page.offset()});
  json rows = json::array();
  for (const auto& r : call.conn.query("SELECT s.* FROM settle_orders s" + f.where +
                                           " ORDER BY s.orders_date DESC, s._id DESC LIMIT ? "
                                           "OFFSET ?",
                                       params))
    rows.push_back(settlementJson(call.conn, r, false));
  return actions::pageAnswer(std::move(rows), total);
}

json approve(Call& call, Family family) {
  auto row = requireDoc(call, family);
  // Visibility is checked before rights, so a caller who cannot see the document hears it is
  // missing rather than forbidden.
  if (!holds(call, {codePrefixOf(family) + "approve", "approve-orders-all"}))
    throw err::forbidden();
  // Only a state 0 document is approved; a second approval is refused.
  if (row.integer("state") != 0) throw err::refused(kWrongState);
  approveSettlement(call.conn, call.member->companyId, row, personOf(call),
                    call.services.clock.nowMs());
  return nullptr;
}

// Void: an administrator at any state; the maker at 0; the delete or approve-all rights at 0 or 1.
json voidDoc(Call& call, Family family) {
  auto row = requireDoc(call, family);
  auto state = row.integer("state");
  // Past state 1 only all-rights members pass. Every refusal here is forbidden, whatever the
  // state.
  bool allowed = call.member->allRights() ||
                 (state == 0 && row.text("create_uid") == call.userId()) ||
                 ((state == 0 || state == 1) &&
                  call.member->holdsAny({codePrefixOf(family) + "delete", "approve-orders-all",
                                         "delete-orders-all"}));
  if (!allowed) throw err::forbidden();
  voidSettlement(call.conn, call.member->companyId, row, personOf(call),
                 call.services.clock.nowMs());
  return nullptr;
}

json chargeOff(Call& call, Family family) {
  auto row = requireDoc(call, family);
  auto prefix = codePrefixOf(family);
  // Open to the family's creators and approvers. No state check is made here before
  // chargeOffAdvance.
  if (!holds(call, {prefix + "create", prefix + "approve", "approve-orders-all"}))
    throw err::forbidden();
  chargeOffAdvance(call.conn, call.member->companyId, row, call.services.clock.nowMs());
  return "核销完成";
}

const char* const kStates[] = {"待审核", "已审核"};

// Formats tenths of a fen as yuan, 1000 tenths to a yuan. Two decimals are always shown and a
// third only when nonzero. E.g. 12345 → 12.345, 12340 → 12.34, -5 → -0.005.
std::string yuan(int64_t tenths) {
  auto negative = tenths < 0;
  auto v = negative ? -tenths : tenths;
  auto whole = v / 1000, rest = v % 1000;
  std::string frac = std::to_string(rest);
  // Left-pads the remainder to three digits, e.g. 5 → 005.
  frac = std::string(3 - frac.size(), '0') + frac;
  return (negative ? "-" : "") + std::to_string(whole) + "." + frac.substr(0, 2) +
         (frac[2] == '0' ? "" : frac.substr(2));
}

// The list's columns for the ticked documents, or for everything the filter finds.
json exportDocs(Call& call, Family family) {
  auto f = filterOf(call, family);
  auto ids = actions::listField(call.data, "ordersId");
  if (!ids.empty()) {
    // At most 1000 ticked ids, each bound as its own placeholder.
    if (ids.size() > 1000) throw err::badParam("参数格式错误: ordersId");
    std::string marks;
    for (const auto& id : ids) {
      if (!id.is_string()) throw err::badParam("参数格式错误: ordersId");
      marks += marks.empty() ? "?" : ", ?";
      f.params.push_back(id.get<std::string>());
    }
    // Ticked ids narrow the filter rather than replace it, so an id the filter would not find is
    // not exported.
    f.where += " AND s._id IN (" + marks + ")";
  }
  auto rows = call.conn.query(
      "SELECT s.* FROM settle_orders s" + f.where + " ORDER BY s.orders_date DESC LIMIT 20001",
      f.params);
  if (rows.size() > 20000) throw err::badParam("导出单据过多，请缩小查询范围");
  bool receipt = family == Family::Receipt;
  actions::Sheet sheet{receipt ? "收款单" : "付款单",
                       {"业务单号", "业务日期", receipt ? "付款方" : "收款方", "业务类别",
                        receipt ? "收款金额" : "付款金额", "优惠金额",
                        receipt ? "收款账户" : "付款账户", "经办人", "备注", "状态"},
                       {}};
  for (const auto& r : rows) {
    // An unknown settle type leaves the category blank.
    const auto* t = settleTypeOf(static_cast<int>(r.integer("settle_type")));
    auto state = r.integer("state");
    // orders_date is in ms. Adding eight hours and formatting as UTC prints the UTC+8 wall time.
    time_t seconds = r.integer("orders_date") / 1000 + 8 * 3600;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
    sheet.rows.push_back({r.text("orders_no"), std::string(date), r.text("biz_name"),
                          std::string(t ? t->name : ""), yuan(r.integer("actual_money")),
                          yuan(r.integer("discount_money")), r.text("account_name"),
                          r.text("create_uname"), r.text("remark"),
                          std::string(state == 9 ? "已完成" : kStates[state == 1 ? 1 : 0])});
  }
  return actions::exportSheets(call, {sheet}, ordersTypeOf(family), sheet.name + ".xlsx");
}

// The documents that settled something, by id: every live one among the ids, however many
// (the embedded tables show them without a pager).
json listByIds(Call& call) {
  auto ids = actions::listField(call.data, "ordersIds");
  // Up to 500 ids. An empty list returns an empty array without a query.
  if (ids.size() > 500) throw err::badParam("参数格式错误: ordersIds");
  std::string marks;
  store::Params params{call.member->companyId};
  for (const auto& id : ids) {
    if (!id.is_string()) throw err::badParam("参数格式错误: ordersIds");
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(id.get<std::string>());
  }
  json rows = json::array();
  if (marks.empty()) return rows;
  // This query filters on company and void only, not on creator, and returns each document with
  // its lines.
  for (const auto& r : call.conn.query(
           "SELECT * FROM settle_orders WHERE company_id = ? AND void = 0 AND _id IN (" + marks +
               ") ORDER BY orders_date, _id",
           params))
    rows.push_back(settlementJson(call.conn, r, true));
  return rows;
}

}  // namespace

void registerSettleActions(actions::ActionTable& table) {
  using actions::Tx;
  // Chargeoff registers only create, get, list, approve and delete; the loop skips the remaining
  // actions for it.
  for (auto family : {Family::Receipt, Family::Payment, Family::Chargeoff}) {
    auto prefix = codePrefixOf(family);
    auto name = [family](const char* action) {
      return std::string("finance/") + ordersTypeOf(family) + "/" + action;
    };
    // Reading is open to holders of the family's query, create or approve code.
    auto readers = actions::anyOf({prefix + "query", prefix + "create", prefix + "approve"});
    // Making one reads the open amounts of the orders it settles, which the postings and
    // approvals beside it change: it takes the posting turn rather than collide with them and
    // run again. Only these number money documents of the family, so the turn queues them on
    // their counter too.
    const actions::Counters posting = {stock::postingTurn()};
    table.add(name("createOrders"), actions::anyOf({prefix + "create"}), Tx::Write,
              actions::idempotentCreate([family](Call& c) { return create(c, family); }), posting);
    table.add(name("getOrders"), readers, Tx::Read, [family](Call& c) { return get(c, family); });
    table.add(name("listOrders"), readers, Tx::Read, [family](Call& c) { return list(c, family); });
    // Approve, delete and charge-off admit any member at the table. Their rights are checked
    // inside, after the document is found.
    auto member = actions::anyMember();
    // Approving, voiding and charging off book or reverse account movements, and change the
    // orders they settle (caches, completion, the party's arrears) beside the postings and
    // state actions on those orders: they take both turns, the posting turn first.
    const actions::Counters ledger = {stock::postingTurn(), ledgerTurn()};
    table.add(
        name("approvedOrders"), member, Tx::Write, [family](Call& c) { return approve(c, family); },
        ledger);
    table.add(
        name("deleteOrders"), member, Tx::Write, [family](Call& c) { return voidDoc(c, family); },
        ledger);
    if (family == Family::Chargeoff) continue;
    table.add(
        name("chargeOffOrders"), member, Tx::Write,
        [family](Call& c) { return chargeOff(c, family); }, ledger);
    table.add(name("exportOrders"), actions::anyOf({prefix + "export"}), Tx::Read,
              [family](Call& c) { return exportDocs(c, family); });
    table.add(name("getOrdersView"), actions::anyOf({prefix + "print"}), Tx::Read,
              [family](Call& c) { return settlementView(c, requireDoc(c, family)); });
  }
  // One action serves every family and admits any member; the ids alone select the documents.
  table.add("finance/settle/listOrders", actions::anyMember(), Tx::Read, listByIds);
}

}  // namespace pelor::finance
