/*
 * Serves the finance/dailyacc actions for income (51) and expense (50) records, kept in
 * settle_orders under orders_type dailyIncpay, and writes the preset system records filed beside
 * them. create checks the subject, detail rows, party and account, and stores the record at state
 * 0. Approval moves it to state 1 and only then books an account movement. Voiding marks it void
 * and reverses its movements. recordJson turns any row back into the wire shape in fen.
 */
#include "finance/daily_records.h"

#include <vector>

#include "actions/idempotency.h"
#include "actions/params.h"
#include "actions/records.h"
#include "catalog/catalog.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "core/text.h"
#include "finance/accounts.h"
#include "finance/money_docs.h"
#include "finance/settle_engine.h"
#include "finance/subjects.h"
#include "parties/customers.h"
#include "services/services.h"
#include "store/dialect.h"

namespace pelor::finance {
namespace {

using actions::Call;
using nlohmann::json;

// Every record written here carries this orders_type, and every query below filters on it, so
// other money documents in settle_orders stay out.
constexpr const char* kType = "dailyIncpay";
// The settle types create accepts; corrections (60) and transfer legs (70, 71) enter only through
// bookSystemRecord.
constexpr int64_t kIncome = 51, kExpense = 50;
constexpr std::size_t kMaxRows = 200;

// Detail rows keep their amounts stored as tenths of a fen and answer fen.
json rowsToWire(json rows) {
  // Anything but an array answers an empty list; rows without an integer amount pass through
  // unconverted.
  if (!rows.is_array()) return json::array();
  for (auto& r : rows)
    if (r.is_object() && r.contains("amount") && r["amount"].is_number_integer())
      r["amount"] = money::storedToFen(r["amount"].get<int64_t>());
  return rows;
}

// Starts from the stored doc and then writes the columns over it, so a column value wins over a
// doc key of the same name; the three money columns go out in fen, like the detail rows.
json recordJson(const store::Row& r) {
  auto out = actions::docOf(r.text("doc"));
  out["subject_list"] = rowsToWire(out.value("subject_list", json::array()));
  if (!out.contains("vouchers")) out["vouchers"] = json::array();
  if (!out.contains("subject_name")) out["subject_name"] = "";
  for (const char* key :
       {"_id", "orders_type", "orders_no", "biz_id", "biz_name", "account_id", "account_name",
        "subject_id", "parent_id", "remark", "create_uid", "create_uname", "approved_name"})
    out[key] = r.text(key);
  for (const char* key :
       {"settle_type", "orders_date", "biz_type", "state", "approve_time", "create_time"})
    out[key] = r.integer(key);
  for (const char* key : {"actual_money", "discount_money", "fee_money"})
    out[key] = money::storedToFen(r.integer(key));
  out["preset"] = r.integer("preset") == 1;
  return out;
}

// With lock set, FOR UPDATE is added on PostgreSQL only, so approve and void hold the row until
// their transaction ends; other dialects read without it.
store::Row liveDailyRecord(Call& call, const std::string& id, bool lock) {
  auto row = call.conn.queryOne(
      std::string("SELECT * FROM settle_orders WHERE company_id = ? AND _id = ? AND "
                  "orders_type = ? AND void = 0") +
          (lock && call.conn.dialect() == store::Dialect::Postgres ? " FOR UPDATE" : ""),
      {call.member->companyId, id, std::string(kType)});
  // A record another member made, asked for by a caller who cannot see all, gets the same refusal
  // as a missing or voided one.
  if (!row || (!seesAll(call) && row->text("create_uid") != call.userId()))
    throw err::refused("单据不存在");
  return *row;
}

// Income lists 51, transfers in and corrections upwards; expense 50, transfers out and
// corrections downwards.
json listDailyRecords(Call& call) {
  const auto& d = call.data;
  std::string where = " WHERE company_id = ? AND orders_type = ? AND void = 0";
  store::Params params{call.member->companyId, std::string(kType)};
  // Appends one ANDed condition together with its parameters, keeping placeholders and values in
  // the same order.
  auto add = [&](const std::string& sql, store::Params p) {
    where += " AND " + sql;
    params.insert(params.end(), p.begin(), p.end());
  };
  // Any type other than "expense", including none, lists income; a correction counts by the sign
  // of its amount, so a 60 of -500 is an expense and a 60 of 0 is an income.
  if (actions::textField(d, "type") == "expense")
    add("(settle_type IN (50, 71) OR (settle_type = 60 AND actual_money < 0))", {});
  else
    add("(settle_type IN (51, 70) OR (settle_type = 60 AND actual_money >= 0))", {});
  if (auto start = actions::rangeStartField(d, "startDay")) add("orders_date >= ?", {*start});
  if (auto end = actions::rangeEndField(d, "endDay")) add("orders_date <= ?", {*end});
  if (!seesAll(call)) add("create_uid = ?", {call.userId()});
  if (auto biz = actions::textField(d, "bizId"); !biz.empty()) add("biz_id = ?", {biz});
  // ANDed with the visibility filter above, so for a caller limited to their own records, any
  // other memberId lists nothing.
  if (auto member = actions::textField(d, "memberId"); !member.empty())
    add("create_uid = ?", {member});
  if (auto account = actions::textField(d, "accountId"); !account.empty())
    add("account_id = ?", {account});
  // The default -1 means no filter; 0 and above filter on that settle type.
  if (auto type = actions::integerField(d, "settleType", -1); type >= 0)
    add("settle_type = ?", {type});
  auto state = d.value("state", json());
  // A state sent as an array filters on its first element only, e.g. [1, 0] lists state 1.
  if (state.is_array() && !state.empty()) state = state[0];
  // Wrapped in an object so number and string forms both go through integerField; null or an empty
  // string adds no filter.
  if (state.is_number_integer() || (state.is_string() && !state.get<std::string>().empty()))
    add("state = ?", {actions::integerField(json{{"s", state}}, "s", 0)});
  if (auto keyword = actions::keywordField(d); !keyword.empty()) {
    auto hit = store::sql::containsText(
        call.conn.dialect(), {"orders_no", "biz_name", "remark", "account_name"}, keyword);
    add(hit.sql, hit.params);
  }
  // Counted before LIMIT and OFFSET are appended, so total is the unpaged match count.
  auto total =
      call.conn.queryOne("SELECT COUNT(*) AS n FROM settle_orders" + where, params)->integer("n");
  auto page = actions::pagingOf(d);
  params.emplace_back(std::in_place_type<int64_t>, page.pageSize);
  params.emplace_back(std::in_place_type<int64_t>, page.offset());
  json rows = json::array();
  // _id breaks ties between records of the same date, so the order is fixed from page to page.
  for (const auto& r : call.conn.query("SELECT * FROM settle_orders" + where +
                                           " ORDER BY orders_date DESC, _id DESC LIMIT ? OFFSET ?",
                                       params))
    rows.push_back(recordJson(r));
  return actions::pageAnswer(std::move(rows), total);
}

json getDailyRecord(Call& call) {
  return recordJson(liveDailyRecord(call, actions::textField(call.data, "ordersId"), false));
}

// The named party, read from its own record; none when no id is given.
std::pair<int64_t, std::string> partyOf(Call& call, const json& data) {
  auto id = actions::textField(data, "biz_id");
  // No biz_id gives type 0 and an empty name, and create then stores no party.
  if (id.empty()) return {0, ""};
  auto type = actions::enumField(data, "biz_type", 0, catalog::enum_values("BIZ_TARGET_TYPES"),
                                 "参数格式错误: biz_type");
  // Type 1 names a customer through visibleCustomerName; 2 and 3 read a supplier or member of this
  // company that is not deleted; any other value is refused as a bad parameter.
  if (type == 1) return {type, parties::visibleCustomerName(call, id)};
  const char* sql =
      type == 2   ? "SELECT name FROM supplier WHERE company_id = ? AND _id = ? AND deleted = 0"
      : type == 3 ? "SELECT name FROM member WHERE company_id = ? AND _id = ? AND deleted = 0"
                  : nullptr;
  if (!sql) throw err::badParam("参数格式错误: biz_type");
  auto row = call.conn.queryOne(sql, {call.member->companyId, id});
  if (!row) throw err::refused("业务方不存在");
  return {type, row->text("name")};
}

// Rows when the subject keeps detail rows: each named, amounts never negative, summing to the
// record's amount.
json checkedRows(const json& data, int64_t actual) {
  // Amounts are read with storedMoney, so they and their sum are in the same stored units as
  // actual.
  auto rows = actions::listField(data, "subject_list");
  if (rows.size() > kMaxRows) throw err::badParam("账目明细最多200行");
  json out = json::array();
  int64_t sum = 0;
  for (const auto& r : rows) {
    if (!r.is_object()) throw err::badParam("参数格式错误: subject_list");
    auto name = boundedText(r, "name", 50, "项目名称");
    if (name.empty()) throw err::badParam("请填写账目明细的项目名称");
    auto amount = storedMoney(r, "amount");
    if (amount < 0) throw err::badParam("明细金额不能为负数");
    sum += amount;
    out.push_back({{"name", name},
                   {"code", boundedText(r, "code", 50, "项目编码")},
                   {"amount", amount},
                   {"remark", boundedText(r, "remark", 200, "备注")}});
  }
  // An empty list skips the sum check; otherwise the rows must add up exactly, e.g. actual 1000
  // with rows 600 and 400 passes, while 600 and 300 is refused.
  if (!out.empty() && sum != actual) throw err::refused("明细金额合计与收支金额不一致");
  return out;
}

json create(Call& call) {
  const auto& company = call.member->companyId;
  // A sent ordersId means an edit, which records never allow.
  if (!actions::textField(call.data, "ordersId").empty()) throw err::refused("收支单不能修改");
  auto data = call.data.value("data", json());
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  auto type = actions::textField(call.data, "type");
  if (type != "income" && type != "expense") throw err::badParam("收支类型错误");
  auto settleType = type == "income" ? kIncome : kExpense;
  // A settle_type in data must match the type; when absent it defaults to the matching one.
  if (actions::integerField(data, "settle_type", settleType) != settleType)
    throw err::badParam("收支类型与单据类型不一致");
  auto date = msField(data, "orders_date", "请选择业务时间");
  auto subject = findSubject(call.conn, company, actions::textField(data, "subject_id"));
  if (!subject) throw err::refused("请选择账目类型");
  // Income needs a credit subject and expense a debit one.
  if (subject->direction != (settleType == kIncome ? "credit" : "debit"))
    throw err::refused(settleType == kIncome ? "请选择收入类的账目类型" : "请选择支出类的账目类型");
  if (subject->state != 1) throw err::refused("账目类型已禁用");
  auto actual = storedMoney(data, "actual_money");
  if (actual <= 0) throw err::badParam("金额必须大于0");
  if (storedMoney(data, "discount_money") != 0) throw err::badParam("收支单不能有优惠金额");
  auto rows = checkedRows(data, actual);
  auto account = actions::textField(data, "account_id");
  if (account.empty()) throw err::badParam("选择所属账户");
  // Answers the account's name, which is stored with the record; the account is checked again at
  // approval.
  auto accountName = requireLiveAccount(call.conn, company, account);
  auto [bizType, bizName] = partyOf(call, data);
  auto remark = boundedText(data, "remark", 600, "备注信息");
  json doc = {{"vouchers", vouchersOf(data)},
              {"subject_name", subject->name},
              {"subject_code", subject->code},
              {"subject_list", rows}};
  auto now = call.services.clock.nowMs();
  auto id = newId(now);
  // Inserted at state 0: no account movement exists until approval books one.
  call.conn.execute(
      "INSERT INTO settle_orders (_id, company_id, orders_type, settle_type, orders_no, "
      "orders_date, state, biz_type, biz_id, biz_name, account_id, account_name, actual_money, "
      "subject_id, remark, create_uid, create_uname, doc, create_time, update_time) VALUES (?, ?, "
      "?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {id, company, std::string(kType), settleType, issueSettleNo(call.conn, company, kType, now),
       date, bizType, bizType ? actions::textField(data, "biz_id") : std::string(), bizName,
       account, accountName, actual, subject->id, remark, call.userId(), call.member->memberName,
       doc.dump(), now, now});
  return id;
}

json approveDailyRecord(Call& call) {
  const auto& company = call.member->companyId;
  requireApproveRight(call, "incpay-orders-approve");
  auto row = liveDailyRecord(call, actions::textField(call.data, "ordersId"), true);
  if (row.integer("state") != 0) throw err::refused("当前单据状态不允许该操作");
  // The account must still take money now that it moves.
  requireLiveAccount(call.conn, company, row.text("account_id"));
  auto now = call.services.clock.nowMs();
  // The UPDATE still requires state 0 and not void; if another call changed the record after it
  // was read, no row matches and the call refuses before booking anything.
  if (call.conn.execute(
          "UPDATE settle_orders SET state = 1, approved_uid = ?, approved_name = ?, "
          "approve_time = ?, update_time = ? WHERE company_id = ? AND _id = ? AND "
          "state = 0 AND void = 0",
          {call.userId(), call.member->memberName, now, now, company, row.text("_id")}) != 1)
    throw err::refused("单据状态已变更，请刷新");
  auto amount = row.integer("actual_money");
  // Type 51 books actual_money as a receipt and anything else as a payment: an expense of 1000
  // books receipt 0 and payment 1000.
  bool income = row.integer("settle_type") == kIncome;
  bookMovement(call.conn, company,
               {row.text("account_id"), kType, row.text("_id"), income ? amount : 0,
                income ? 0 : amount, "{}", call.userId(), call.member->memberName},
               now);
  return nullptr;
}

// System records are undone only through what made them: the transfer's void or a new
// correction.
json voidRecord(Call& call) {
  const auto& company = call.member->companyId;
  auto row = liveDailyRecord(call, actions::textField(call.data, "ordersId"), true);
  if (row.integer("preset") == 1) throw err::refused("系统单据不能作废");
  // The record's state and maker are passed on, so the right required follows from them inside
  // requireVoidRight.
  requireVoidRight(call, row.integer("state"), row.text("create_uid"), "incpay-orders-delete");
  auto now = call.services.clock.nowMs();
  // Keyed on the state just read, so a record approved in between is not voided under the rules of
  // its old state.
  if (call.conn.execute("UPDATE settle_orders SET void = 1, update_time = ? WHERE company_id = ? "
                        "AND _id = ? AND state = ? AND void = 0",
                        {now, company, row.text("_id"), row.integer("state")}) != 1)
    throw err::refused("单据状态已变更，请刷新");
  // Runs only after the void is written, on the movements filed under this record's id.
  reverseMovements(call.conn, company, row.text("_id"), {call.userId(), call.member->memberName},
                   now);
  return nullptr;
}

}  // namespace

// Inserts the record already approved (state 1, preset 1), with the given user as both maker and
// approver and nowMs as the approval time.
std::string bookSystemRecord(store::Connection& conn, const std::string& companyId,
                             const SystemRecord& r, int64_t nowMs) {
  auto id = newId(nowMs);
  json doc = {{"vouchers", json::array()}, {"subject_name", ""}, {"subject_list", json::array()}};
  conn.execute(
      "INSERT INTO settle_orders (_id, company_id, orders_type, settle_type, orders_no, "
      "orders_date, state, preset, parent_id, account_id, account_name, actual_money, fee_money, "
      "remark, create_uid, create_uname, approved_uid, approved_name, approve_time, doc, "
      "create_time, update_time) VALUES (?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?)",
      {id,
       companyId,
       std::string(kType),
       r.settleType,
       issueSettleNo(conn, companyId, kType, nowMs),
       r.ordersDate,
       r.parentId,
       r.accountCode,
       r.accountName,
       r.actual,
       r.fee,
       r.remark,
       r.userId,
       r.userName,
       r.userId,
       r.userName,
       nowMs,
       doc.dump(),
       nowMs,
       nowMs});
  // A leg with a parent gets one settle_line (seq 1, side target) pointing at the parent document
  // for the full actual amount.
  if (!r.parentId.empty())
    conn.execute(
        "INSERT INTO settle_line (_id, company_id, settle_orders_id, seq, side, orders_type, "
        "orders_id, orders_no, orders_date, settle_money) VALUES (?, ?, ?, 1, 'target', ?, ?, ?, "
        "?, ?)",
        {newId(nowMs), companyId, id, r.parentType, r.parentId, r.parentNo, r.ordersDate,
         r.actual});
  // The movement's receipt and payment come from r as given, not from actual or settleType; its
  // source id is the new record's id.
  bookMovement(conn, companyId,
               {r.accountCode, r.sourceType, id, r.receipt, r.payment, r.movementDoc.dump(),
                r.userId, r.userName},
               nowMs);
  return id;
}

void registerDailyRecordActions(actions::ActionTable& table) {
  using actions::Tx;
  const std::vector<std::string> readers = {"incpay-orders-query", "incpay-orders-create",
                                            "incpay-orders-approve"};
  table.add("finance/dailyacc/listOrders", actions::anyOf(readers), Tx::Read, listDailyRecords);
  table.add("finance/dailyacc/getOrders", actions::anyOf(readers), Tx::Read, getDailyRecord);
  // Create goes through idempotentCreate, with whenEmpty("ordersId") as its condition.
  table.add("finance/dailyacc/createOrders", actions::anyOf({"incpay-orders-create"}), Tx::Write,
            actions::idempotentCreate(create, actions::whenEmpty("ordersId")));
  // Approving and voiding depend on member rights, the state and the maker: the handlers check.
  table.add("finance/dailyacc/approvedOrders", actions::anyMember(), Tx::Write, approveDailyRecord,
            {ledgerTurn()});
  // Void, like approve above it, names ledgerTurn, so on PostgreSQL both queue behind other calls
  // that book or reverse movements.
  table.add("finance/dailyacc/deleteOrders", actions::anyMember(), Tx::Write, voidRecord,
            {ledgerTurn()});
}

}  // namespace pelor::finance
