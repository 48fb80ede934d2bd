/*
 * Serves the finance/transfer actions over the fin_transfer table: listing, reading, creating,
 * approving and voiding transfers between two accounts of the member's company. A transfer is
 * inserted at state 0 with its amounts as stored integers. Approval moves it to state 1 and books
 * two system records with the transfer as parent; getTransfer later reads them from settle_orders
 * by parent_id. Voiding reverses each live leg's movements, then marks the leg and the transfer
 * void. Approve and void first load the row through liveTransfer with a lock, then update it only
 * if its state is still the one read.
 */
#include "finance/transfers.h"

#include "actions/idempotency.h"
#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "core/text.h"
#include "finance/accounts.h"
#include "finance/daily_records.h"
#include "finance/money_docs.h"
#include "finance/settle_engine.h"
#include "services/services.h"
#include "store/dialect.h"

namespace pelor::finance {
namespace {

using actions::Call;
using nlohmann::json;

// Starts from the stored doc, then writes the column values over it, so a column always wins over
// a same-named doc key. Money columns go back through storedToFen, and the fixed orders_type and
// preset keys are added.
json rowJson(const store::Row& r) {
  auto out = actions::docOf(r.text("doc"));
  // Documents saved without vouchers still answer with an empty array.
  if (!out.contains("vouchers")) out["vouchers"] = json::array();
  for (const char* key :
       {"_id", "orders_no", "account_id", "account_name", "rec_account_id", "rec_account_name",
        "remark", "create_uid", "create_uname", "approved_name"})
    out[key] = r.text(key);
  for (const char* key :
       {"orders_date", "rec_orders_date", "fee_paytype", "state", "approve_time", "create_time"})
    out[key] = r.integer(key);
  out["actual_money"] = money::storedToFen(r.integer("actual_money"));
  out["fee_money"] = money::storedToFen(r.integer("fee_money"));
  out["orders_type"] = "finTransfer";
  out["preset"] = false;
  return out;
}

// Loads a non-void transfer of the member's company. With lock set on Postgres the row is read FOR
// UPDATE, so a concurrent approve or void waits for this one. A member who does not see all
// records gets the same refusal for another maker's transfer as for a missing one.
store::Row liveTransfer(Call& call, const std::string& id, bool lock) {
  auto row = call.conn.queryOne(
      std::string("SELECT * FROM fin_transfer WHERE company_id = ? AND _id = ? AND void = 0") +
          (lock && call.conn.dialect() == store::Dialect::Postgres ? " FOR UPDATE" : ""),
      {call.member->companyId, id});
  if (!row || (!seesAll(call) && row->text("create_uid") != call.userId()))
    throw err::refused("单据不存在");
  return *row;
}

// Builds one where clause and parameter list for both the count and the page query.
json listTransfers(Call& call) {
  const auto& d = call.data;
  std::string where = " WHERE company_id = ? AND void = 0";
  store::Params params{call.member->companyId};
  if (auto start = actions::rangeStartField(d, "startDay")) {
    where += " AND orders_date >= ?";
    params.emplace_back(std::in_place_type<int64_t>, *start);
  }
  if (auto end = actions::rangeEndField(d, "endDay")) {
    where += " AND orders_date <= ?";
    params.emplace_back(std::in_place_type<int64_t>, *end);
  }
  if (!seesAll(call)) {
    where += " AND create_uid = ?";
    params.emplace_back(std::in_place_type<std::string>, call.userId());
  }
  auto keyword = actions::keywordField(d);
  if (!keyword.empty()) {
    store::sql::containsText(call.conn.dialect(),
                             {"orders_no", "account_name", "rec_account_name", "remark"}, keyword)
        .andInto(where, params);
  }
  auto total =
      call.conn.queryOne("SELECT COUNT(*) AS n FROM fin_transfer" + where, params)->integer("n");
  auto page = actions::pagingOf(d);
  // LIMIT and OFFSET are appended only after the count has run, so the count query gets exactly as
  // many parameters as its placeholders.
  params.emplace_back(std::in_place_type<int64_t>, page.pageSize);
  params.emplace_back(std::in_place_type<int64_t>, page.offset());
  json rows = json::array();
  // _id DESC breaks ties between transfers on the same orders_date, so consecutive pages neither
  // repeat nor skip rows.
  for (const auto& r : call.conn.query("SELECT * FROM fin_transfer" + where +
                                           " ORDER BY orders_date DESC, _id DESC LIMIT ? OFFSET ?",
                                       params))
    rows.push_back(rowJson(r));
  return actions::pageAnswer(std::move(rows), total);
}

json getTransfer(Call& call) {
  auto row = liveTransfer(call, actions::textField(call.data, "ordersId"), false);
  auto out = rowJson(row);
  json legs = json::array();
  // Legs are the settle_orders rows booked at approval with this transfer as parent. Ordering by
  // settle_type DESC lists the outgoing leg (71) before the incoming one (70). An unapproved
  // transfer yields an empty list.
  for (const auto& r : call.conn.query(
           "SELECT _id FROM settle_orders WHERE company_id = ? AND parent_id = ? AND void = 0 "
           "ORDER BY settle_type DESC",
           {call.member->companyId, row.text("_id")}))
    legs.push_back(r.text("_id"));
  out["settle_orders_ids"] = std::move(legs);
  return out;
}

json saveTransfer(Call& call) {
  const auto& company = call.member->companyId;
  // An ordersId would mean an edit, which transfers never allow. Only creation passes, which
  // matches the whenEmpty("ordersId") condition given to idempotentCreate at registration.
  if (!actions::textField(call.data, "ordersId").empty()) throw err::refused("转账单不能修改");
  auto data = call.data.value("data", json());
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  auto from = actions::textField(data, "account_id");
  auto to = actions::textField(data, "rec_account_id");
  if (from.empty()) throw err::badParam("请选择转出账户");
  if (to.empty()) throw err::badParam("请选择转入账户");
  if (from == to) throw err::refused("转出账户和转入账户不能相同");
  auto fromDate = msField(data, "orders_date", "请选择转出日期");
  auto toDate = msField(data, "rec_orders_date", "请选择转入日期");
  auto amount = storedMoney(data, "actual_money");
  // Amounts are compared in stored units: a zero amount is refused, while a zero fee is accepted.
  if (amount <= 0) throw err::badParam("转账金额必须大于0");
  auto fee = storedMoney(data, "fee_money");
  if (fee < 0) throw err::badParam("手续费不能为负数");
  // fee_paytype defaults to 0. The value 1 makes the incoming account bear the fee when the
  // transfer is approved.
  auto payType = actions::enumField(data, "fee_paytype", 0, {1}, "参数格式错误: fee_paytype");
  auto remark = boundedText(data, "remark", 200, "备注信息");
  json doc = {{"vouchers", vouchersOf(data)}};
  // Both accounts must be live when saving. Their names are stored with the row, and both accounts
  // are checked again at approval.
  auto fromName = requireLiveAccount(call.conn, company, from);
  auto toName = requireLiveAccount(call.conn, company, to);
  auto now = call.services.clock.nowMs();
  auto id = newId(now);
  // State 0 marks the transfer unapproved. Its number comes from issueSettleNo under the
  // finTransfer kind, and the new id is the action's answer.
  call.conn.execute(
      "INSERT INTO fin_transfer (_id, company_id, orders_no, orders_date, rec_orders_date, "
      "account_id, account_name, rec_account_id, rec_account_name, actual_money, fee_money, "
      "fee_paytype, state, remark, create_uid, create_uname, doc, create_time, update_time) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?)",
      {id, company, issueSettleNo(call.conn, company, "finTransfer", now), fromDate, toDate, from,
       fromName, to, toName, amount, fee, payType, remark, call.userId(), call.member->memberName,
       doc.dump(), now, now});
  return id;
}

// The outgoing account pays the amount, the incoming one receives it; the fee leaves the
// account that bears it. Each side is a system record the account's history shows.
json approveTransfer(Call& call) {
  const auto& company = call.member->companyId;
  requireApproveRight(call, "transf-orders-approve");
  auto row = liveTransfer(call, actions::textField(call.data, "ordersId"), true);
  // The state is checked on the loaded row to give the refusal text. The UPDATE below repeats
  // state = 0, so if the state changes concurrently where no lock was taken, zero rows change and
  // the call is refused.
  if (row.integer("state") != 0) throw err::refused("当前单据状态不允许该操作");
  auto now = call.services.clock.nowMs();
  if (call.conn.execute(
          "UPDATE fin_transfer SET state = 1, approved_uid = ?, approved_name = ?, "
          "approve_time = ?, update_time = ? WHERE company_id = ? AND _id = ? AND "
          "state = 0 AND void = 0",
          {call.userId(), call.member->memberName, now, now, company, row.text("_id")}) != 1)
    throw err::refused("单据状态已变更，请刷新");
  // Example: amount 10000, fee 200. With fee_paytype 0, the out leg has fee 200 and payment 10200,
  // and the in leg has receipt 10000, fee 0 and payment 0. With fee_paytype 1, the out leg pays
  // 10000 with fee 0, and the in leg receives 10000 and pays the 200 fee.
  auto amount = row.integer("actual_money");
  auto fee = row.integer("fee_money");
  bool inPays = row.integer("fee_paytype") == 1;
  SystemRecord out;
  out.settleType = 71;
  out.accountCode = row.text("account_id");
  // The account must still be live at approval, and its current name is used on the record.
  out.accountName = requireLiveAccount(call.conn, company, out.accountCode);
  out.ordersDate = row.integer("orders_date");
  out.actual = amount;
  out.fee = inPays ? 0 : fee;
  out.payment = amount + out.fee;
  out.parentId = row.text("_id");
  out.parentType = "finTransfer";
  out.parentNo = row.text("orders_no");
  out.remark = row.text("remark");
  out.userId = call.userId();
  out.userName = call.member->memberName;
  // The incoming leg copies the shared fields (actual, parent, remark, user) from the outgoing
  // one. It overrides only its own side's account, date, fee, receipt and payment.
  SystemRecord in = out;
  in.settleType = 70;
  in.accountCode = row.text("rec_account_id");
  in.accountName = requireLiveAccount(call.conn, company, in.accountCode);
  in.ordersDate = row.integer("rec_orders_date");
  in.fee = inPays ? fee : 0;
  in.receipt = amount;
  in.payment = inPays ? fee : 0;
  // Both legs carry parentId, which is how getTransfer lists them and voidTransfer finds them to
  // reverse.
  bookSystemRecord(call.conn, company, out, now);
  bookSystemRecord(call.conn, company, in, now);
  return nullptr;
}

// Voids the transfer with its legs and reverses what they moved.
json voidTransfer(Call& call) {
  const auto& company = call.member->companyId;
  auto row = liveTransfer(call, actions::textField(call.data, "ordersId"), true);
  // The void right depends on the transfer's state and its maker, so it is checked against the
  // loaded row.
  requireVoidRight(call, row.integer("state"), row.text("create_uid"), "transf-orders-delete");
  auto now = call.services.clock.nowMs();
  // The WHERE clause matches the state read above. A transfer approved or voided between that read
  // and this write updates no row and is refused.
  if (call.conn.execute("UPDATE fin_transfer SET void = 1, update_time = ? WHERE company_id = ? "
                        "AND _id = ? AND state = ? AND void = 0",
                        {now, company, row.text("_id"), row.integer("state")}) != 1)
    throw err::refused("单据状态已变更，请刷新");
  // An unapproved transfer has no legs, so the loop does nothing. For an approved transfer, each
  // leg's movements are reversed before the leg itself is marked void.
  for (const auto& leg :
       call.conn.query("SELECT _id FROM settle_orders WHERE company_id = ? AND parent_id = ? AND "
                       "void = 0",
                       {company, row.text("_id")})) {
    reverseMovements(call.conn, company, leg.text("_id"), {call.userId(), call.member->memberName},
                     now);
    call.conn.execute(
        "UPDATE settle_orders SET void = 1, update_time = ? WHERE company_id = ? AND _id = ?",
        {now, company, leg.text("_id")});
  }
  return nullptr;
}

}  // namespace

void registerTransferActions(actions::ActionTable& table) {
  using actions::Tx;
  // A member holding any one of the query, create or approve rights may list and read transfers.
  const std::vector<std::string> readers = {"transf-orders-query", "transf-orders-create",
                                            "transf-orders-approve"};
  table.add("finance/transfer/listOrders", actions::anyOf(readers), Tx::Read, listTransfers);
  table.add("finance/transfer/getOrders", actions::anyOf(readers), Tx::Read, getTransfer);
  // Saving is idempotent only for creation, the one case saveTransfer accepts.
  table.add("finance/transfer/saveOrders", actions::anyOf({"transf-orders-create"}), Tx::Write,
            actions::idempotentCreate(saveTransfer, actions::whenEmpty("ordersId")));
  // Approving and voiding depend on member rights, the state and the maker: the handlers check.
  table.add("finance/transfer/approvedOrders", actions::anyMember(), Tx::Write, approveTransfer,
            {ledgerTurn()});
  table.add("finance/transfer/deleteOrders", actions::anyMember(), Tx::Write, voidTransfer,
            {ledgerTurn()});
}

}  // namespace pelor::finance
