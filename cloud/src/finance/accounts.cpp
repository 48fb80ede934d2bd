/*
 * Keeps a company's money accounts: listing, reading, saving, deleting and correcting balances,
 * each registered as an action at the end. No balance is stored. It is computed as the opening
 * balance plus the sums of receipt_delta less payment_delta over the account_flow rows whose
 * account_id is the account's code. bookMovement appends those rows with a per-company sequence
 * number, and a correction is filed through bookSystemRecord. Amounts are held in a stored integer
 * unit and converted with money::storedToFen when answered.
 */
#include "finance/accounts.h"

#include <map>

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "core/text.h"
#include "finance/daily_records.h"
#include "services/services.h"
#include "store/dialect.h"

namespace pelor::finance {
namespace {

using actions::Call;
using nlohmann::json;

// A built-in account with a fixed code from 10 to 19, seeded into each company by
// seedPresetAccounts.
struct Preset {
  const char* code;
  const char* name;
};
constexpr Preset kPresets[] = {{"10", "微 信"},    {"11", "支付宝"},   {"12", "现金余额"},
                               {"13", "银行转账"}, {"14", "银行支票"}, {"19", "其他"}};
// Codes for accounts a company adds start here, clear of the preset codes.
constexpr int64_t kFirstOwnCode = 20;

struct Totals {
  int64_t receipt = 0, payment = 0;
};

// Totals for all the company's accounts from one grouped query. An account with no flow gets no
// entry, so list's operator[] gives it zero totals.
std::map<std::string, Totals> totalsOf(store::Connection& conn, const std::string& companyId) {
  std::map<std::string, Totals> out;
  for (const auto& r :
       conn.query("SELECT account_id, CAST(SUM(receipt_delta) AS BIGINT) AS receipt, "
                  "CAST(SUM(payment_delta) AS BIGINT) AS payment FROM "
                  "account_flow WHERE company_id = ? GROUP BY account_id",
                  {companyId}))
    out[r.text("account_id")] = {r.integer("receipt"), r.integer("payment")};
  return out;
}

// Opening 1000, receipts 500 and payments 200 give 1300, in stored units.
int64_t balanceOf(const store::Row& account, const Totals& t) {
  return account.integer("begin_balance") + t.receipt - t.payment;
}

// Starts from the stored doc so that its other fields pass through. It fills the four bank and
// remark fields with empty text when they are absent, then overwrites the column-backed fields;
// disabled is always false.
json accountJson(const store::Row& r, const Totals& t) {
  auto out = actions::docOf(r.text("doc"));
  for (const char* key : {"accno", "accbank", "accname", "remark"})
    if (!out.contains(key)) out[key] = "";
  out["_id"] = r.text("_id");
  out["code"] = r.text("code");
  out["name"] = r.text("name");
  out["state"] = r.integer("state");
  out["preset"] = r.integer("preset") == 1;
  out["disabled"] = false;
  out["begin_balance"] = money::storedToFen(r.integer("begin_balance"));
  out["receipt_amount"] = money::storedToFen(t.receipt);
  out["payment_amount"] = money::storedToFen(t.payment);
  out["balance"] = money::storedToFen(balanceOf(r, t));
  out["create_time"] = r.integer("create_time");
  return out;
}

// Scoped to the caller's company, so an id from another company reads as absent.
std::optional<store::Row> findAccount(Call& call, const std::string& id) {
  return call.conn.queryOne("SELECT * FROM account WHERE company_id = ? AND _id = ?",
                            {call.member->companyId, id});
}

// COALESCE makes an account with no flow rows sum to zero rather than null, so the single row
// always has both values.
Totals totalsOfOne(Call& call, const std::string& code) {
  auto row = call.conn.queryOne(
      "SELECT CAST(COALESCE(SUM(receipt_delta), 0) AS BIGINT) AS receipt, "
      "CAST(COALESCE(SUM(payment_delta), 0) AS BIGINT) AS payment FROM account_flow WHERE "
      "company_id = ? AND account_id = ?",
      {call.member->companyId, code});
  return {row->integer("receipt"), row->integer("payment")};
}

// What the account pickers of every money form need; balances and bank details are for
// members who may read an account ("account-query").
json pickerJson(const store::Row& r) {
  return {{"_id", r.text("_id")},
          {"code", r.text("code")},
          {"name", r.text("name")},
          {"state", r.integer("state")},
          {"preset", r.integer("preset") == 1},
          {"disabled", false}};
}

// Every matching account: the page sums the balance column over what it is given.
json list(Call& call) {
  const auto& company = call.member->companyId;
  std::string where;
  store::Params params{company};
  auto keyword = actions::keywordField(call.data);
  if (!keyword.empty()) {
    store::sql::containsText(call.conn.dialect(), {"name"}, keyword).andInto(where, params);
  }
  // A state below zero, the default -1, leaves state unfiltered; each filter appends to where and
  // params in the same order.
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0) {
    where += " AND state = ?";
    params.push_back(state);
  }
  // Members without account-query get picker rows only, and the totals query is skipped for them.
  bool full = call.member->holdsAny({"account-query"});
  auto totals = full ? totalsOf(call.conn, company) : std::map<std::string, Totals>{};
  json rows = json::array();
  // Ordering by length and then by code keeps numeric codes in numeric order, e.g. 9, 10, 100.
  for (const auto& r : call.conn.query(
           "SELECT * FROM account WHERE company_id = ?" + where + " ORDER BY LENGTH(code), code",
           params))
    rows.push_back(full ? accountJson(r, totals[r.text("code")]) : pickerJson(r));
  // No paging is applied here, so the total is simply the number of rows returned.
  auto total = static_cast<int64_t>(rows.size());
  return actions::pageAnswer(std::move(rows), total);
}

json get(Call& call) {
  auto row = findAccount(call, actions::textField(call.data, "id"));
  if (!row) throw err::refused("账户不存在");
  return accountJson(*row, totalsOfOne(call, row->text("code")));
}

// Trimmed first, then limited by UTF-8 character count rather than bytes.
std::string boundedAccountText(const json& data, const char* key, std::size_t max) {
  auto value = text::trim(actions::textField(data, key, actions::remarkOr(key)));
  if (text::utf8Length(value) > max)
    throw err::badParam(std::string(key) + "不超过" + std::to_string(max) + "个字符");
  return value;
}

// An absent, null or empty-string value is refused with whenMissing when one is given, and is
// otherwise taken as zero. A value fenToStored cannot convert is refused.
int64_t fenField(const json& data, const char* key, const char* whenMissing) {
  auto value = data.value(key, json());
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) {
    if (whenMissing) throw err::badParam(whenMissing);
    return 0;
  }
  auto tenths = money::fenToStored(value);
  if (!tenths) throw err::badParam(std::string("参数格式错误: ") + key);
  return *tenths;
}

// Walks the company's codes in numeric order and bumps the candidate each time it meets it, so it
// returns the first free number from 20. With 20, 21 and 23 taken it returns 22; preset codes
// below 20 never match.
std::string nextCode(Call& call) {
  int64_t code = kFirstOwnCode;
  for (const auto& r :
       call.conn.query("SELECT code FROM account WHERE company_id = ? ORDER BY LENGTH(code), code",
                       {call.member->companyId}))
    if (r.text("code") == std::to_string(code)) ++code;
  return std::to_string(code);
}

json save(Call& call) {
  const auto& company = call.member->companyId;
  auto data = call.data.value("data", json());
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  auto name = text::trim(actions::textField(data, "name", actions::Text::Line, "账户名称"));
  if (name.empty()) throw err::badParam("请填写账户名称");
  // Length counts UTF-8 characters, so three Chinese characters pass.
  if (auto n = text::utf8Length(name); n < 3 || n > 10) throw err::badParam("长度在 3 - 10个字符");
  json doc = {{"accno", boundedAccountText(data, "accno", 32)},
              {"accbank", boundedAccountText(data, "accbank", 32)},
              {"accname", boundedAccountText(data, "accname", 32)},
              {"remark", boundedAccountText(data, "remark", 200)}};
  auto begin = fenField(data, "begin_balance", nullptr);
  auto state = actions::switchField(data);
  // An empty id creates an account; any other id must name one of this company's accounts.
  auto id = actions::textField(call.data, "id");
  auto now = call.services.clock.nowMs();
  if (id.empty()) {
    id = newId(now);
    // A new account is never a preset (preset 0) and takes the next free code.
    call.conn.execute(
        "INSERT INTO account (_id, company_id, code, name, state, preset, begin_balance, doc, "
        "create_time, update_time) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?)",
        {id, company, nextCode(call), name, state, begin, doc.dump(), now, now});
    return {{"_id", id}};
  }
  if (!findAccount(call, id)) throw err::refused("账户不存在");
  // The code stays; a changed opening balance moves the balance with it.
  call.conn.execute(
      "UPDATE account SET name = ?, state = ?, begin_balance = ?, doc = ?, update_time = ? "
      "WHERE company_id = ? AND _id = ?",
      {name, state, begin, doc.dump(), now, company, id});
  return {{"_id", id}};
}

json remove(Call& call) {
  const auto& company = call.member->companyId;
  auto row = findAccount(call, actions::textField(call.data, "id"));
  if (!row) throw err::refused("账户不存在");
  // Checks run in order: presets are refused, then a nonzero balance, then any flow row at all. So
  // an account whose flows net to zero still cannot be deleted.
  if (row->integer("preset") == 1) throw err::refused("预设账户不能删除");
  auto code = row->text("code");
  if (balanceOf(*row, totalsOfOne(call, code)) != 0)
    throw err::refused("该账户存在资金，请勿删除！ 你可以停用该账户");
  if (call.conn.queryOne("SELECT 1 AS x FROM account_flow WHERE company_id = ? AND account_id = ?",
                         {company, code}))
    throw err::refused("该账户已有资金往来，请勿删除！ 你可以停用该账户");
  call.conn.execute("DELETE FROM account WHERE company_id = ? AND _id = ?",
                    {company, row->text("_id")});
  return nullptr;
}

// Only the new balance and the remark are taken; the difference is computed here from the
// stored balance, and a view that no longer matches it is refused.
json correct(Call& call) {
  const auto& company = call.member->companyId;
  auto row = findAccount(call, actions::textField(call.data, "id"));
  if (!row) throw err::refused("账户不存在");
  auto data = call.data.value("data", json());
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  auto wanted = fenField(data, "balance", "请填写账户余额");
  auto remark = boundedAccountText(data, "remark", 200);
  auto code = row->text("code");
  auto stored = balanceOf(*row, totalsOfOne(call, code));
  // old_balance is compared only when sent, so a page showing a stale balance cannot correct from
  // it.
  if (data.contains("old_balance") && fenField(data, "old_balance", nullptr) != stored)
    throw err::refused("账户余额已变更，请刷新");
  // Stored 1300 and wanted 1000 give -300, booked as payment 300 and receipt 0. A balance already
  // equal to the wanted one books nothing.
  auto difference = wanted - stored;
  if (difference == 0) return nullptr;
  auto now = call.services.clock.nowMs();
  json doc = {{"settle_type", 60},
              {"actual_money", money::storedToFen(difference)},
              {"old_balance", money::storedToFen(stored)},
              {"balance", money::storedToFen(wanted)},
              {"remark", remark}};
  // Filed as a system record beside the income and expense records, where its detail opens.
  SystemRecord record;
  record.settleType = 60;
  record.accountCode = code;
  record.accountName = row->text("name");
  record.ordersDate = now;
  record.actual = difference;
  record.receipt = std::max<int64_t>(difference, 0);
  record.payment = std::max<int64_t>(-difference, 0);
  record.remark = remark;
  // listCorrections selects account_flow rows by this same source type.
  record.sourceType = "correction";
  record.movementDoc = doc;
  record.userId = call.userId();
  record.userName = call.member->memberName;
  bookSystemRecord(call.conn, company, record, now);
  return nullptr;
}

// The account's balance corrections, newest first, as the records the correction wrote.
json listCorrections(Call& call) {
  const auto& company = call.member->companyId;
  auto row = findAccount(call, actions::textField(call.data, "id"));
  if (!row) throw err::refused("账户不存在");
  auto code = row->text("code");
  auto page = actions::pagingOf(call.data);
  // Counted with the same filter as the page query, so the total matches the rows paged through.
  auto total = call.conn
                   .queryOne(
                       "SELECT COUNT(*) AS n FROM account_flow WHERE company_id = ? AND "
                       "account_id = ? AND source_type = 'correction'",
                       {company, code})
                   ->integer("n");
  json rows = json::array();
  for (const auto& r :
       call.conn.query("SELECT * FROM account_flow WHERE company_id = ? AND account_id = ? AND "
                       "source_type = 'correction' ORDER BY seq DESC LIMIT ? OFFSET ?",
                       {company, code, page.pageSize, page.offset()})) {
    auto out = actions::docOf(r.text("doc"));
    // Each row is its stored doc, answered with source_id as _id and the flow's create_time as the
    // order date.
    out["_id"] = r.text("source_id");
    out["account_id"] = code;
    out["account_name"] = row->text("name");
    out["orders_date"] = r.integer("create_time");
    out["create_uname"] = r.text("create_uname");
    rows.push_back(std::move(out));
  }
  return actions::pageAnswer(std::move(rows), total);
}

}  // namespace

// The inserts are keyed on company and code, so seeding twice leaves an existing preset as it is,
// keeping its id.
void seedPresetAccounts(store::Connection& conn, const std::string& companyId, int64_t nowMs) {
  for (const auto& p : kPresets)
    conn.execute(
        store::sql::insertIfAbsent("account",
                                   {"_id", "company_id", "code", "name", "state", "preset",
                                    "begin_balance", "doc", "create_time", "update_time"},
                                   {"company_id", "code"}),
        {newId(nowMs), companyId, p.code, p.name, int64_t{1}, int64_t{1}, int64_t{0},
         std::string(R"({"accno":"","accbank":"","accname":"","remark":""})"), nowMs, nowMs});
}

std::string ledgerTurn() { return "account-flow"; }

void bookMovement(store::Connection& conn, const std::string& companyId, const Movement& m,
                  int64_t nowMs) {
  // Sequence numbers per company; a concurrent writer collides on the key and retries.
  auto seq = conn.queryOne(
                     "SELECT COALESCE(MAX(seq), 0) + 1 AS s FROM account_flow WHERE "
                     "company_id = ?",
                     {companyId})
                 ->integer("s");
  // The seq just read is inserted in a separate step. The row's receipt and payment deltas are
  // what every balance sum reads.
  conn.execute(
      "INSERT INTO account_flow (seq, company_id, account_id, source_type, source_id, "
      "receipt_delta, payment_delta, doc, create_uid, create_uname, create_time) VALUES (?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?)",
      {seq, companyId, m.accountCode, m.sourceType, m.sourceId, m.receipt, m.payment, m.docText,
       m.userId, m.userName, nowMs});
}

// Listing is open to any member because the pickers need it. Reading needs account-query, and a
// correction accepts either account-create or account-manage.
void registerFinanceActions(actions::ActionTable& table) {
  using actions::Tx;
  table.add("finance/account/listAccount", actions::anyMember(), Tx::Read, list);
  table.add("finance/account/getAccount", actions::anyOf({"account-query"}), Tx::Read, get);
  table.add("finance/account/saveAccount", actions::anyOf({"account-create"}), Tx::Write, save);
  table.add("finance/account/deleteAccount", actions::anyOf({"account-delete"}), Tx::Write, remove);
  table.add("finance/account/modifyAccountBalance",
            actions::anyOf({"account-create", "account-manage"}), Tx::Write, correct,
            {ledgerTurn()});
  table.add("finance/account/listCorrections",
            actions::anyOf({"account-query", "account-create", "account-manage"}), Tx::Read,
            listCorrections);
}

}  // namespace pelor::finance
