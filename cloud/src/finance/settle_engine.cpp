/*
 * Turns a money document from the page into checked input, stores it, and at approval writes its
 * effects as settle_apply ledger rows, then rebuilds each touched order's settle fields from that
 * ledger. Data moves through readSettlement (shape and formats), then checkSettlement (party,
 * orders, open amounts, sums and account against the current store), then insertSettlement. Later,
 * approveSettlement reloads the stored lines and runs the same checks again before it applies
 * them. voidSettlement and chargeOffAdvance write further ledger rows under the same document, and
 * each of these paths ends in recomputeOrdersSettle. Statements over many ids go through inSlices,
 * so their texts come in a few fixed shapes.
 */
#include "finance/settle_engine.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include "actions/params.h"
#include "actions/records.h"
#include "catalog/catalog.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "core/text.h"
#include "documents/order_completion.h"
#include "finance/accounts.h"
#include "finance/party_arrears.h"
#include "settings/numbering.h"

namespace pelor::finance {
namespace {

using nlohmann::json;

// 10^15 tenths of a fen: far above any real document, so sums of 500 lines stay in 64 bits.
constexpr int64_t kMaxAmount = 1'000'000'000'000'000;
// The refusal checkSums gives when a non-advance document's target lines do not sum to actual plus
// discount.
constexpr const char* kTotalsWrong = "单据金额合计有误，请刷新后重试";

// Only null and the empty string count as blank; a numeric 0 or a non-empty string does not.
bool blank(const json& v) { return v.is_null() || (v.is_string() && v.get<std::string>().empty()); }

// Absent or blank amounts read as 0. Anything else must convert through money::fenToStored and
// stay within kMaxAmount in either sign, or the key is refused as badly formatted.
int64_t moneyOf(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || blank(*it)) return 0;
  auto v = money::fenToStored(*it);
  if (!v || std::llabs(*v) > kMaxAmount) throw err::badParam(std::string("参数格式错误: ") + key);
  return *v;
}

// Same shape as moneyOf: absent or blank reads as 0, and a value money::fromJson rejects is
// refused. No range bound is applied here.
int64_t integerOf(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || blank(*it)) return 0;
  auto v = money::fromJson(*it, 0);
  if (!v) throw err::badParam(std::string("参数格式错误: ") + key);
  return *v;
}

// Null or absent gives "". A JSON number is accepted and returned as its dumped text. Any other
// non-string is refused. Strings must be valid UTF-8 and at most `max` code points, not bytes.
std::string textOf(const json& obj, const char* key, std::size_t max) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return "";
  if (it->is_number()) return it->dump();
  if (!it->is_string()) throw err::badParam(std::string("参数格式错误: ") + key);
  auto value = it->get<std::string>();
  if (!text::validUtf8(value) || text::utf8Length(value) > max)
    throw err::badParam(std::string("参数格式错误: ") + key);
  // The third argument is true only for the key "remark".
  actions::requirePlainText(value, key, std::string_view(key) == "remark");
  return value;
}

// Absent or null gives an empty array. Otherwise it must be an array of at most 3 strings, each at
// most 1000 bytes (size() counts bytes), and it is returned as given.
json vouchersOf(const json& data) {
  auto it = data.find("vouchers");
  if (it == data.end() || it->is_null()) return json::array();
  if (!it->is_array() || it->size() > 3) throw err::badParam("凭证最多3张");
  for (const auto& v : *it)
    if (!v.is_string() || v.get<std::string>().size() > 1000)
      throw err::badParam("参数格式错误: vouchers");
  return *it;
}

// Customers resolve to the store table and store_id column. Every other party kind resolves to
// supplier.
std::string partyTable(PartyKind k) { return k == PartyKind::Customer ? "store" : "supplier"; }
std::string partyColumn(PartyKind k) {
  return k == PartyKind::Customer ? "store_id" : "supplier_id";
}

// Used in refusals raised before checkLine has filled the number from the order, so it falls back
// to the id the page sent.
std::string orderName(const SettleLineInput& l) {
  return l.ordersNo.empty() ? l.ordersId : l.ordersNo;
}

// Statements over many ids take them in slices, each padded (by repeating its last id) to one
// of a few sizes, so a handful of statement texts serve every document.
constexpr std::size_t kSliceSizes[] = {1, 8, 32, 100, 200};
// The largest slice size and the step inSlices advances by. No slice can outgrow the last entry of
// kSliceSizes, so the find_if there always finds a size.
constexpr std::size_t kMaxSlice = 200;

// Joins n copies of `one` with `between`, so marks(3) gives "?, ?, ?" and marks(0) gives "".
std::string marks(std::size_t n, const char* one = "?", const char* between = ", ") {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += (i ? between : "") + std::string(one);
  return out;
}

// Calls each(slice) for the ids in padded slices.
template <typename Each>
void inSlices(const std::vector<std::string>& ids, Each each) {
  // An empty id list runs no slice at all, so `each` is never called with an empty vector. For 250
  // ids the slices are 200 ids, then 50 ids padded to 100.
  for (std::size_t from = 0; from < ids.size(); from += kMaxSlice) {
    std::vector<std::string> slice(ids.begin() + from,
                                   ids.begin() + std::min(ids.size(), from + kMaxSlice));
    auto size = *std::find_if(std::begin(kSliceSizes), std::end(kSliceSizes),
                              [&](std::size_t n) { return n >= slice.size(); });
    // Padding repeats the last id. IN lists and the CASE in settleOrdersOf accept the repeat,
    // since it only matches the same row again.
    slice.resize(size, slice.back());
    each(slice);
  }
}

// Parameters must follow placeholder order: the head values first, then one per id in the IN list.
store::Params withIds(store::Params head, const std::vector<std::string>& ids) {
  head.insert(head.end(), ids.begin(), ids.end());
  return head;
}

// The orders the lines name (live, of this company), read in a few queries.
std::unordered_map<std::string, store::Row> ordersOfLines(store::Connection& conn,
                                                          const std::string& companyId,
                                                          const SettleInput& in) {
  // Line ids may repeat here. Duplicates are refused later, in checkSettlement's loop.
  std::vector<std::string> ids;
  for (const auto& l : in.lines) ids.push_back(l.ordersId);
  std::unordered_map<std::string, store::Row> out;
  inSlices(ids, [&](const std::vector<std::string>& slice) {
    // onsettle is everything already applied to the order (cash, discount and charge-off). Voided
    // orders and other companies' orders are left out, so checkLine sees them as missing.
    for (auto& r : conn.query(
             "SELECT _id, orders_type, " + partyColumn(in.type->party) +
                 " AS party, orders_no, orders_date, goods_total_count, orders_total_money, "
                 "state, settle_state, settle_money + settle_discount_money + "
                 "settle_chargeoff_money AS onsettle FROM orders WHERE company_id = ? AND void = "
                 "0 AND _id IN (" +
                 marks(slice.size()) + ")",
             withIds({companyId}, slice)))
      out.emplace(r.text("_id"), std::move(r));
  });
  // Keyed by order id. An id the query did not return is simply absent from the map.
  return out;
}

// K3 and K4 for one line against its order as it stands now.
void checkLine(const SettleInput& in, SettleLineInput& l,
               const std::unordered_map<std::string, store::Row>& orders) {
  // Which order type a line must point at depends on its side. Source lines of a charge-off use
  // the type's source order type, and every other line uses its reference type.
  const auto& t = *in.type;
  auto wanted = l.source ? t.sourceOrdersType : t.refOrdersType;
  auto it = orders.find(l.ordersId);
  if (it == orders.end() || it->second.text("orders_type") != wanted ||
      it->second.text("party") != in.bizId)
    throw err::refused("订单不存在或不属于该业务方：" + orderName(l));
  const auto& r = it->second;
  // These snapshot fields overwrite whatever the page sent, including the line's order type.
  // insertSettlement stores them as they are.
  l.ordersNo = r.text("orders_no");
  l.ordersDate = r.integer("orders_date");
  l.goodsCnt = r.integer("goods_total_count");
  l.total = r.integer("orders_total_money");
  // Open amount as of now. For example, a total of 1000 with 400 already applied leaves 600.
  l.open = l.total - r.integer("onsettle");
  l.ordersType = wanted;
  // The order must be at least approved (state 1), and settle_state 9 means it is fully settled.
  if (r.integer("state") < 1 || r.integer("settle_state") >= 9)
    throw err::refused("订单未审核或已结清：" + l.ordersNo);
  auto s = l.settle;
  // The settle amount must have the open amount's sign and not exceed it. With open 600, any s
  // from 1 to 600 fits. With open -200, any s from -200 to -1 fits. An open of 0 never fits.
  bool fits = l.open > 0 ? s > 0 && s <= l.open : l.open < 0 && s < 0 && s >= l.open;
  // Charge-offs offset positive open amounts only.
  if (!fits || (t.family == Family::Chargeoff && s <= 0))
    throw err::refused("结算金额超出待结金额：" + l.ordersNo);
}

void checkParty(store::Connection& conn, const std::string& companyId, SettleInput& in) {
  // The party id is required, and must name an undeleted row of this company in the party's table.
  // Its name is copied into the input for storing.
  if (in.bizId.empty()) throw err::badParam("请选择业务方");
  auto r = conn.queryOne("SELECT name FROM " + partyTable(in.type->party) +
                             " WHERE company_id = ? AND _id = ? AND deleted = 0",
                         {companyId, in.bizId});
  if (!r) throw err::refused("业务方不存在");
  in.bizName = r->text("name");
}

// Run after the per-line checks. It only compares amounts and reads nothing from the store.
void checkSums(const SettleInput& in) {
  const auto& t = *in.type;
  int64_t sum = 0, source = 0;
  // Only charge-off lines can be source, so for other families every line adds to `sum`.
  for (const auto& l : in.lines) (l.source ? source : sum) += l.settle;
  if (t.family == Family::Chargeoff) {
    if (in.discount != 0) throw err::refused("核销单不能有优惠金额");
    // A charge-off balances when both sides and the document amount are equal and positive. For
    // example, source lines of 300 against target lines of 300, with actual 300.
    if (in.actual <= 0 || source != in.actual || sum != in.actual)
      throw err::refused("核销金额两边不平衡，请自动平衡对冲金额后再提交");
    return;
  }
  if (in.discount < 0) throw err::refused("优惠金额不能为负数");
  if (in.actual < 0) throw err::refused("实收金额不能为负数");
  // Advances have no lines, so only the sign checks above apply to them.
  if (t.advance) return;
  if (sum < 0) throw err::refused("当前待结订单结算总金额小于零，可以添加其他订单进行冲销");
  // For example, target lines of 600 and -100 sum to 500. That balances an actual of 450 with a
  // discount of 50.
  if (sum != in.actual + in.discount) throw err::refused(kTotalsWrong);
}

// The ledger sequence is per company and starts at 1. appendApplications numbers its rows from
// here.
int64_t nextApplySeq(store::Connection& conn, const std::string& companyId) {
  return conn
      .queryOne("SELECT COALESCE(MAX(seq), 0) + 1 AS s FROM settle_apply WHERE company_id = ?",
                {companyId})
      ->integer("s");
}

// One ledger row's worth of effect on one order through one settle line, in tenths of a fen.
struct Application {
  std::string lineId, ordersType, ordersId;
  int64_t cash = 0, discount = 0, chargeoff = 0;
};

// Ledger rows in statements of many rows; `reverseOf` (when given) names the row each undoes.
void appendApplications(store::Connection& conn, const std::string& companyId,
                        const std::string& docId, const std::vector<Application>& apps,
                        int64_t nowMs, const std::vector<int64_t>& reverseOf = {}) {
  // Rows go in batches of 100 per INSERT. seq keeps counting across batches, so a document's rows
  // get consecutive numbers.
  constexpr std::size_t kRowsPerStatement = 100;
  auto seq = nextApplySeq(conn, companyId);
  for (std::size_t from = 0; from < apps.size(); from += kRowsPerStatement) {
    auto to = std::min(apps.size(), from + kRowsPerStatement);
    store::Params params;
    for (auto i = from; i < to; ++i) {
      const auto& a = apps[i];
      params.insert(
          params.end(),
          {seq++, companyId, docId, a.lineId, a.ordersType, a.ordersId, a.cash, a.discount,
           a.chargeoff, reverseOf.empty() ? store::Value{nullptr} : store::Value{reverseOf[i]},
           nowMs});
    }
    conn.execute(
        "INSERT INTO settle_apply (seq, company_id, settle_orders_id, settle_line_id, orders_type, "
        "orders_id, cash, discount, chargeoff, reverse_of, create_time) VALUES " +
            marks(to - from, "(?, ?, ?, ?, ?, ?, ?, ?, ?, CAST(? AS BIGINT), ?)"),
        params);
  }
}

// Distinct order ids in first-seen order, so each order is recomputed only once.
std::vector<std::string> ordersOf(const std::vector<Application>& apps) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& a : apps)
    if (seen.insert(a.ordersId).second) ids.push_back(a.ordersId);
  return ids;
}

// Each line's order recomputed once, then each line written once: its share of the discount
// and the state its order ended in.
void settleOrdersOf(store::Connection& conn, const std::string& companyId,
                    const std::vector<Application>& apps, int64_t nowMs) {
  // Orders are recomputed first, so the subquery below copies each order's new settle_state onto
  // its lines.
  recomputeOrdersSettle(conn, companyId, ordersOf(apps), nowMs);
  std::unordered_map<std::string, int64_t> discount;
  std::vector<std::string> lines;
  for (const auto& a : apps) {
    // Keyed by line id, so a line that appears twice keeps the discount of its last application.
    discount[a.lineId] = a.discount;
    lines.push_back(a.lineId);
  }
  inSlices(lines, [&](const std::vector<std::string>& slice) {
    store::Params params;
    // Each slice contributes id/discount pairs for the CASE, then the company, then the ids for
    // IN, in the order the placeholders appear.
    for (const auto& id : slice) params.insert(params.end(), {id, discount[id]});
    params.push_back(companyId);
    params.insert(params.end(), slice.begin(), slice.end());
    conn.execute("UPDATE settle_line SET discount_money = CASE _id " +
                     marks(slice.size(), "WHEN ? THEN CAST(? AS BIGINT)", " ") +
                     " END, settle_state = (SELECT o.settle_state FROM orders o WHERE o.company_id "
                     "= settle_line.company_id AND o._id = settle_line.orders_id) WHERE "
                     "company_id = ? AND _id IN (" +
                     marks(slice.size()) + ")",
                 params);
  });
}

// The discount split: negative lines take their amount as cash, then positive lines take cash
// in order while it lasts and the rest of each is discount.
std::vector<Application> splitDiscount(const SettleInput& in) {
  std::vector<Application> apps;
  // Negative lines consume negative cash, so subtracting them raises what positive lines can take.
  int64_t cashLeft = in.actual;
  for (const auto& l : in.lines)
    if (l.settle < 0) cashLeft -= l.settle;
  for (const auto& l : in.lines) {
    Application a{l.id, l.ordersType, l.ordersId};
    if (l.settle < 0) {
      a.cash = l.settle;
    } else {
      a.cash = std::min(l.settle, cashLeft);
      a.discount = l.settle - a.cash;
      cashLeft -= a.cash;
    }
    apps.push_back(a);
  }
  return apps;
}

void moveDocumentAccount(store::Connection& conn, const std::string& companyId,
                         const store::Row& doc, const SettleInput& in, const Person& who,
                         int64_t nowMs) {
  // No movement is booked when the type has no account side or the document moves no money.
  if (in.type->accountSign == 0 || in.actual == 0) return;
  Movement m;
  m.accountCode = in.accountCode;
  m.sourceType = ordersTypeOf(in.type->family);
  m.sourceId = doc.text("_id");
  (in.type->accountSign > 0 ? m.receipt : m.payment) = in.actual;
  m.userId = who.uid;
  m.userName = who.name;
  bookMovement(conn, companyId, m, nowMs);
}

void moveState(store::Connection& conn, const std::string& companyId, const store::Row& doc,
               int64_t to, const std::string& extraSets, store::Params extra, int64_t nowMs) {
  store::Params params{to, nowMs};
  params.insert(params.end(), extra.begin(), extra.end());
  // Parameters follow the statement: state, update_time, the values for extraSets, then the WHERE
  // values.
  params.insert(params.end(), {companyId, doc.text("_id"), doc.integer("state")});
  if (conn.execute("UPDATE settle_orders SET state = ?, update_time = ?" + extraSets +
                       " WHERE company_id = ? AND _id = ? AND state = ? AND void = 0",
                   params) == 0)
    throw err::refused("单据状态已变更，请刷新");
}

}  // namespace

// Checks shape and formats only. The store is not read, so order snapshots, names and the sums
// stay unchecked until checkSettlement.
SettleInput readSettlement(const json& data, Family family, int64_t nowMs) {
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  SettleInput in;
  // The settle type must be one of the catalog's enum values and belong to the requested family.
  in.type = settleTypeOf(actions::enumField(
      data, "settle_type", 0, catalog::enum_values("SETTLE_ORDERS_TYPES"), "结算类型错误"));
  if (!in.type || in.type->family != family) throw err::badParam("结算类型错误");
  auto bizType = integerOf(data, "biz_type");
  // A biz_type of 0 or absent is accepted. Any other value must equal the type's party.
  if (bizType != 0 && bizType != static_cast<int64_t>(in.type->party))
    throw err::badParam("结算类型与业务方不符");
  in.bizId = textOf(data, "biz_id", 64);
  in.ordersDate = actions::dateField(data, "orders_date", 0);
  // A missing or zero date becomes the time of the call.
  if (in.ordersDate == 0) in.ordersDate = nowMs;
  in.actual = moneyOf(data, "actual_money");
  in.discount = moneyOf(data, "discount_money");
  in.accountCode = textOf(data, "account_id", 32);
  in.remark = textOf(data, "remark", 600);
  in.vouchers = vouchersOf(data);
  auto lines = data.find("orders_list");
  if (lines != data.end() && !lines->is_null()) {
    if (!lines->is_array()) throw err::badParam("参数格式错误: orders_list");
    if (lines->size() > kMaxSettleLines) throw err::badParam("结算订单最多500行");
    for (const auto& raw : *lines) {
      if (!raw.is_object()) throw err::badParam("参数格式错误: orders_list");
      SettleLineInput l;
      l.ordersId = textOf(raw, "orders_id", 64);
      if (l.ordersId.empty()) throw err::badParam("参数格式错误: orders_id");
      l.ordersType = textOf(raw, "orders_type", 40);
      l.remark = textOf(raw, "remark", 200);
      l.settle = moneyOf(raw, "settle_money");
      l.ordersNo = textOf(raw, "orders_no", 64);
      // A charge-off tells its sides apart by the order type of each line.
      l.source = family == Family::Chargeoff && l.ordersType == in.type->sourceOrdersType;
      in.lines.push_back(std::move(l));
    }
  }
  return in;
}

// Order matters: the party, then the lines, then the sums, which rely on each line's settle amount
// having passed checkLine, then the account.
void checkSettlement(store::Connection& conn, const std::string& companyId, SettleInput& in) {
  const auto& t = *in.type;
  checkParty(conn, companyId, in);
  if (t.advance) {
    // Advances carry no lines and no discount, and must have a positive amount.
    if (!in.lines.empty() || in.discount != 0) throw err::refused("预收/预付款不能有订单和优惠");
    if (in.actual <= 0) throw err::refused("金额必须大于0");
  } else {
    // Only lines that are not source count as targets. A charge-off needs at least one line on
    // each side.
    bool hasTarget = std::any_of(in.lines.begin(), in.lines.end(),
                                 [](const SettleLineInput& l) { return !l.source; });
    if (!hasTarget) throw err::refused("待结算订单不能为空");
    if (t.family == Family::Chargeoff &&
        std::none_of(in.lines.begin(), in.lines.end(),
                     [](const SettleLineInput& l) { return l.source; }))
      throw err::refused("待冲销订单不能为空");
    auto orders = ordersOfLines(conn, companyId, in);
    std::set<std::string> seen;
    for (auto& l : in.lines) {
      // A second line for the same order is refused before that line is checked.
      if (!seen.insert(l.ordersId).second) throw err::refused("订单重复：" + orderName(l));
      checkLine(in, l, orders);
    }
  }
  checkSums(in);
  if (t.accountSign != 0) {
    // Documents that move an account need a live one, and its name is stored. Otherwise any
    // account sent is dropped.
    in.accountName = requireLiveAccount(conn, companyId, in.accountCode);
  } else {
    in.accountCode.clear();
    in.accountName.clear();
  }
}

std::string insertSettlement(store::Connection& conn, const std::string& companyId,
                             const SettleInput& in, const Person& maker, int64_t nowMs) {
  // Settle lines also take ids from newId(nowMs) within the same call.
  auto id = newId(nowMs);
  const char* type = ordersTypeOf(in.type->family);
  json doc = {{"remark", in.remark}, {"vouchers", in.vouchers}};
  conn.execute(
      "INSERT INTO settle_orders (_id, company_id, orders_type, settle_type, orders_no, "
      "orders_date, biz_type, biz_id, biz_name, account_id, account_name, actual_money, "
      "discount_money, remark, create_uid, create_uname, doc, create_time, update_time) VALUES "
      "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {id, companyId, std::string(type), int64_t{in.type->code},
       issueSettleNo(conn, companyId, type, nowMs), in.ordersDate,
       static_cast<int64_t>(in.type->party), in.bizId, in.bizName, in.accountCode, in.accountName,
       in.actual, in.discount, in.remark, maker.uid, maker.name, doc.dump(), nowMs, nowMs});
  int64_t seq = 0;
  // Lines keep their input order through seq, which loadSettlement sorts by. Discount starts at 0
  // and is written at approval by settleOrdersOf.
  for (const auto& l : in.lines)
    conn.execute(
        "INSERT INTO settle_line (_id, company_id, settle_orders_id, seq, side, orders_type, "
        "orders_id, orders_no, orders_date, orders_goods_cnt, orders_total_money, unsettle_money, "
        "settle_money, discount_money, chargeoff_money, doc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, 0, ?, ?)",
        {newId(nowMs), companyId, id, seq++, std::string(l.source ? "source" : "target"),
         l.ordersType, l.ordersId, l.ordersNo, l.ordersDate, l.goodsCnt, l.total, l.open, l.settle,
         in.type->family == Family::Chargeoff ? l.settle : int64_t{0},
         json{{"remark", l.remark}}.dump()});
  return id;
}

std::optional<store::Row> findSettlement(store::Connection& conn, const std::string& companyId,
                                         const std::string& id) {
  // An empty id answers nothing without a query.
  if (id.empty()) return std::nullopt;
  return conn.queryOne("SELECT * FROM settle_orders WHERE company_id = ? AND _id = ? AND void = 0",
                       {companyId, id});
}

// Only what the checks and approval need is read back: type, party, amounts, account, remark, and
// each line's id, side, order and settle amount. Vouchers stay the empty default, and the order
// snapshot is refilled by checkSettlement.
SettleInput loadSettlement(store::Connection& conn, const std::string& companyId,
                           const store::Row& doc) {
  SettleInput in;
  in.type = settleTypeOf(static_cast<int>(doc.integer("settle_type")));
  if (!in.type) throw err::refused("结算类型错误");
  in.bizId = doc.text("biz_id");
  in.bizName = doc.text("biz_name");
  in.ordersDate = doc.integer("orders_date");
  in.actual = doc.integer("actual_money");
  in.discount = doc.integer("discount_money");
  in.accountCode = doc.text("account_id");
  in.accountName = doc.text("account_name");
  in.remark = doc.text("remark");
  for (const auto& r : conn.query(
           "SELECT * FROM settle_line WHERE company_id = ? AND settle_orders_id = ? ORDER BY seq",
           {companyId, doc.text("_id")})) {
    SettleLineInput l;
    l.id = r.text("_id");
    l.ordersId = r.text("orders_id");
    l.ordersType = r.text("orders_type");
    l.ordersNo = r.text("orders_no");
    l.source = r.text("side") == "source";
    l.settle = r.integer("settle_money");
    in.lines.push_back(std::move(l));
  }
  return in;
}

// Checks run again on the current orders first, so open amounts that changed since the document
// was made are caught before anything is written.
void approveSettlement(store::Connection& conn, const std::string& companyId, const store::Row& doc,
                       const Person& approver, int64_t nowMs) {
  auto in = loadSettlement(conn, companyId, doc);
  checkSettlement(conn, companyId, in);
  // The state moves before any ledger row is written. If another approval already moved it, this
  // one is refused here.
  moveState(conn, companyId, doc, 1, ", approved_uid = ?, approved_name = ?, approve_time = ?",
            {approver.uid, approver.name, nowMs}, nowMs);
  std::vector<Application> apps;
  if (in.type->family == Family::Chargeoff) {
    // A charge-off applies each line's whole amount as chargeoff, on both sides, with no cash or
    // discount.
    for (const auto& l : in.lines) {
      Application a{l.id, l.ordersType, l.ordersId};
      a.chargeoff = l.settle;
      apps.push_back(a);
    }
  } else {
    apps = splitDiscount(in);
  }
  // Ledger rows first, then the orders and lines rebuilt from them, then the account movement,
  // then the party's arrears.
  appendApplications(conn, companyId, doc.text("_id"), apps, nowMs);
  settleOrdersOf(conn, companyId, apps, nowMs);
  moveDocumentAccount(conn, companyId, doc, in, approver, nowMs);
  trackMoneyArrears(conn, companyId, doc);
}

void voidSettlement(store::Connection& conn, const std::string& companyId, const store::Row& doc,
                    const Person& who, int64_t nowMs) {
  // Documents marked preset cannot be voided.
  if (doc.integer("preset") == 1) throw err::refused("系统单据不能作废");
  const auto& id = doc.text("_id");
  // The document is marked void only if its state is unchanged since it was read, the same guard
  // moveState uses.
  if (conn.execute("UPDATE settle_orders SET void = 1, update_time = ? WHERE company_id = ? AND "
                   "_id = ? AND state = ? AND void = 0",
                   {nowMs, companyId, id, doc.integer("state")}) == 0)
    throw err::refused("单据状态已变更，请刷新");
  // Counter-rows for every application not yet reversed, then the orders recomputed.
  std::vector<Application> undo;
  std::vector<int64_t> reversed;
  // An application counts as still applied when it is not itself a counter-row and no counter-row
  // points at it by seq. This covers rows from approval and from each chargeOffAdvance run.
  for (const auto& r : conn.query(
           "SELECT a.* FROM settle_apply a WHERE a.company_id = ? AND a.settle_orders_id = ? AND "
           "a.reverse_of IS NULL AND NOT EXISTS (SELECT 1 FROM settle_apply b WHERE b.company_id "
           "= a.company_id AND b.reverse_of = a.seq) ORDER BY a.seq",
           {companyId, id})) {
    // Each counter-row negates all three amounts and, through `reversed`, names the seq it undoes.
    undo.push_back({r.text("settle_line_id"), r.text("orders_type"), r.text("orders_id"),
                    -r.integer("cash"), -r.integer("discount"), -r.integer("chargeoff")});
    reversed.push_back(r.integer("seq"));
  }
  appendApplications(conn, companyId, id, undo, nowMs, reversed);
  // Only the orders are recomputed here. Settle lines keep the discount and state written at
  // approval.
  recomputeOrdersSettle(conn, companyId, ordersOf(undo), nowMs);
  // Account flows booked under this document are netted out per account.
  reverseMovements(conn, companyId, id, who, nowMs);
  trackMoneyArrears(conn, companyId, doc);
}

int64_t chargeOffAdvance(store::Connection& conn, const std::string& companyId,
                         const store::Row& doc, int64_t nowMs) {
  // Only advance types at state 1 whose charge-off has not ended can be charged off.
  const auto* t = settleTypeOf(static_cast<int>(doc.integer("settle_type")));
  if (!t || !t->advance || doc.integer("state") != 1 || doc.integer("chargeoff_end") == 1)
    throw err::refused("当前单据状态不允许该操作");
  const auto& id = doc.text("_id");
  // What the advance still has to give. For example, actual 1000 with 200 already charged off
  // leaves 800.
  int64_t left = doc.integer("actual_money") - doc.integer("chargeoff_money");
  // New lines continue after the document's highest line seq, or start at 0 when it has none.
  auto seq = conn.queryOne(
                     "SELECT COALESCE(MAX(seq), -1) + 1 AS s FROM settle_line WHERE company_id = "
                     "? AND settle_orders_id = ?",
                     {companyId, id})
                 ->integer("s");
  int64_t applications = 0;
  while (left > 0) {
    // Reads up to 200 of the party's approved, not fully settled orders of the reference type that
    // still have a positive open amount. Oldest come first, with the id breaking ties.
    auto open = conn.query(
        "SELECT _id, orders_no, orders_date, goods_total_count, orders_total_money, "
        "orders_total_money - settle_money - settle_discount_money - settle_chargeoff_money AS "
        "open FROM orders WHERE company_id = ? AND orders_type = ? AND " +
            partyColumn(t->party) +
            " = ? AND void = 0 AND state >= 1 AND settle_state < 9 AND orders_total_money - "
            "settle_money - settle_discount_money - settle_chargeoff_money > 0 ORDER BY "
            "orders_date, _id LIMIT 200",
        {companyId, std::string(t->refOrdersType), doc.text("biz_id")});
    // The loop ends when the advance is used up or no open order remains.
    if (open.empty()) break;
    std::vector<Application> apps;
    store::Params lines;
    for (const auto& o : open) {
      if (left == 0) break;
      // Each order takes the smaller of its open amount and what is left. With 800 left and orders
      // open 300 and 600, they take 300 and 500.
      auto a = std::min(o.integer("open"), left);
      auto lineId = newId(nowMs);
      lines.insert(lines.end(),
                   {lineId, companyId, id, seq++, std::string(t->refOrdersType), o.text("_id"),
                    o.text("orders_no"), o.integer("orders_date"), o.integer("goods_total_count"),
                    o.integer("orders_total_money"), o.integer("open"), a, a});
      Application app{lineId, t->refOrdersType, o.text("_id")};
      app.chargeoff = a;
      apps.push_back(app);
      left -= a;
    }
    conn.execute(
        "INSERT INTO settle_line (_id, company_id, settle_orders_id, seq, side, orders_type, "
        "orders_id, orders_no, orders_date, orders_goods_cnt, orders_total_money, "
        "unsettle_money, settle_money, discount_money, chargeoff_money, doc) VALUES " +
            marks(apps.size(), "(?, ?, ?, ?, 'target', ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, '{}')"),
        lines);
    // Applied before the next page is read, so that page no longer shows these orders.
    appendApplications(conn, companyId, id, apps, nowMs);
    settleOrdersOf(conn, companyId, apps, nowMs);
    applications += static_cast<int64_t>(apps.size());
  }
  if (applications == 0) throw err::refused("没有可核销的订单");
  // Applied is the amount left at the start minus the amount left now. In the example above, 800 -
  // 0 = 800.
  int64_t applied = doc.integer("actual_money") - doc.integer("chargeoff_money") - left;
  // A used-up advance ends its charge-off and moves to state 9. Otherwise it stays at state 1 and
  // can be charged off again later.
  bool done = left == 0;
  conn.execute(
      "UPDATE settle_orders SET chargeoff_money = chargeoff_money + ?, chargeoff_end = ?, state = "
      "?, update_time = ? WHERE company_id = ? AND _id = ?",
      {applied, int64_t{done}, int64_t{done ? 9 : 1}, nowMs, companyId, id});
  return applied;
}

// A single-order form of recomputeOrdersSettle.
void recomputeOrderSettle(store::Connection& conn, const std::string& companyId,
                          const std::string& orderId, int64_t nowMs) {
  recomputeOrdersSettle(conn, companyId, {orderId}, nowMs);
}

void recomputeOrdersSettle(store::Connection& conn, const std::string& companyId,
                           const std::vector<std::string>& orderIds, int64_t nowMs) {
  // An empty list writes nothing and skips the completion sync.
  if (orderIds.empty()) return;
  // The ledger read once and each order written once: on PostgreSQL every extra row version
  // of an order is one more entry in each of its indexes.
  auto sum = [](const char* of) {
    // COALESCE keeps an order with no ledger rows at 0 rather than NULL.
    return std::string("CAST(COALESCE(SUM(") + of + "), 0) AS BIGINT)";
  };
  // Everything applied to the order, compared with its total to pick settle_state.
  auto onsettle = sum("a.cash + a.discount + a.chargeoff");
  inSlices(orderIds, [&](const std::vector<std::string>& slice) {
    conn.executeLater(
        "UPDATE orders SET (settle_money, settle_discount_money, settle_chargeoff_money, "
        "settle_state) = (SELECT " +
            sum("a.cash") + ", " + sum("a.discount") + ", " + sum("a.chargeoff") + ", CASE WHEN " +
            onsettle + " = orders.orders_total_money THEN 9 WHEN " + onsettle +
            " = 0 THEN 0 ELSE 1 END FROM settle_apply a WHERE a.company_id = "
            "orders.company_id AND a.orders_id = orders._id), update_time = ? WHERE "
            "company_id = ? AND _id IN (" +
            marks(slice.size()) + ")",
        withIds({nowMs, companyId}, slice));
  });
  // The completion sync runs on the full id list, not on the padded slices.
  documents::syncCompletions(conn, companyId, orderIds, nowMs);
}

std::string requireLiveAccount(store::Connection& conn, const std::string& companyId,
                               const std::string& code) {
  // An empty code is a bad parameter. A code the company lacks, or an account whose state is not
  // 1, is refused.
  if (code.empty()) throw err::badParam("请选择结算账户");
  auto r = conn.queryOne("SELECT name, state FROM account WHERE company_id = ? AND code = ?",
                         {companyId, code});
  if (!r) throw err::refused("结算账户不存在");
  if (r->integer("state") != 1) throw err::refused("结算账户已停用");
  return r->text("name");
}

void reverseMovements(store::Connection& conn, const std::string& companyId,
                      const std::string& sourceId, const Person& who, int64_t nowMs) {
  // Sums every flow already booked under the source, counter-rows included, per account. The
  // counter-row then brings each account's net to zero.
  for (const auto& r : conn.query(
           "SELECT account_id, MIN(source_type) AS source_type, CAST(SUM(receipt_delta) AS "
           "BIGINT) AS receipt, CAST(SUM(payment_delta) AS BIGINT) AS payment FROM account_flow "
           "WHERE company_id = ? AND source_id = ? GROUP BY account_id",
           {companyId, sourceId})) {
    // Accounts that already net to zero, such as ones reversed before, get no new row.
    if (r.integer("receipt") == 0 && r.integer("payment") == 0) continue;
    Movement m;
    m.accountCode = r.text("account_id");
    m.sourceType = r.text("source_type");
    m.sourceId = sourceId;
    m.receipt = -r.integer("receipt");
    m.payment = -r.integer("payment");
    m.docText = R"({"reverse":true})";
    m.userId = who.uid;
    m.userName = who.name;
    bookMovement(conn, companyId, m, nowMs);
  }
}

std::string issueSettleNo(store::Connection& conn, const std::string& companyId,
                          const std::string& ordersType, int64_t nowMs) {
  // Each known type has its own prefix. A type not in the table gets the same prefix as
  // dailyIncpay.
  static const std::pair<const char*, const char*> kPrefixes[] = {
      {"receipt", "SK"},     {"payment", "FK"},     {"chargeoff", "HX"},
      {"finTransfer", "ZZ"}, {"dailyIncpay", "SZ"},
  };
  std::string prefix = "SZ";
  for (const auto& [type, p] : kPrefixes)
    if (ordersType == type) prefix = p;
  // A rule edited back to an older format may meet numbers already issued: skip them.
  for (;;) {
    // Keeps drawing numbers until one is unused among this company's documents of this type.
    auto no = settings::nextOrdersNo(conn, companyId, ordersType, prefix, nowMs);
    if (!conn.queryOne("SELECT 1 AS x FROM settle_orders WHERE company_id = ? AND orders_type = ? "
                       "AND orders_no = ?",
                       {companyId, ordersType, no}))
      return no;
  }
}

}  // namespace pelor::finance
