#pragma once
// The settlement engine: money documents (receipts, payments, advances, charge-offs) checked
// against the orders they settle, applied at approval and reversed by void. Every effect is a
// ledger row (`settle_apply`, `account_flow`); the orders' settle fields are caches recomputed
// from the ledger in the same transaction. Nothing here opens a transaction: callers run it
// inside theirs.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "finance/settle_types.h"
#include "store/database.h"

namespace pelor::finance {

inline constexpr std::size_t kMaxSettleLines = 500;

struct SettleLineInput {
  std::string id;  // stored lines only
  std::string ordersId, ordersType, remark;
  bool source = false;  // charge-offs: a refund offset against the orders
  int64_t settle = 0;   // tenths of a fen
  // Filled from the order by the checks: its number, date, count, total and open amount.
  std::string ordersNo;
  int64_t ordersDate = 0, goodsCnt = 0, total = 0, open = 0;
};

struct SettleInput {
  const SettleType* type = nullptr;
  std::string bizId, bizName;
  int64_t ordersDate = 0, actual = 0, discount = 0;
  std::string accountCode, accountName, remark;
  nlohmann::json vouchers = nlohmann::json::array();
  std::vector<SettleLineInput> lines;
};

struct Person {
  std::string uid, name;
};

// Reads the page's document for a family; refuses a malformed one (BizError).
SettleInput readSettlement(const nlohmann::json& data, Family family, int64_t nowMs);
// The checks on the current store: party, lines, open amounts, sums and account. Fills the
// party's and the account's names and each line's order snapshot; refuses on the first fault.
void checkSettlement(store::Connection& conn, const std::string& companyId, SettleInput& in);
// Stores a checked document at state 0 with its number; answers its id.
std::string insertSettlement(store::Connection& conn, const std::string& companyId,
                             const SettleInput& in, const Person& maker, int64_t nowMs);

// The live document (not voided) or nothing.
std::optional<store::Row> findSettlement(store::Connection& conn, const std::string& companyId,
                                         const std::string& id);
// A stored document read back as input, lines included (for the checks on approval).
SettleInput loadSettlement(store::Connection& conn, const std::string& companyId,
                           const store::Row& doc);

// 0 → 1: checks again on the current open amounts, then applies every effect.
void approveSettlement(store::Connection& conn, const std::string& companyId, const store::Row& doc,
                       const Person& approver, int64_t nowMs);
// Voids the document and reverses whatever it applied (advance charge-offs included).
void voidSettlement(store::Connection& conn, const std::string& companyId, const store::Row& doc,
                    const Person& who, int64_t nowMs);
// Charges an approved advance off against the party's open orders, oldest first; answers the
// amount applied. Refuses "没有可核销的订单" when nothing applies.
int64_t chargeOffAdvance(store::Connection& conn, const std::string& companyId,
                         const store::Row& doc, int64_t nowMs);

// One order's settle fields and settle_state recomputed from the ledger, then the completion
// rule. Run after every change that touches its settlement or its total.
void recomputeOrderSettle(store::Connection& conn, const std::string& companyId,
                          const std::string& orderId, int64_t nowMs);
// The same for many orders, in a few statements.
void recomputeOrdersSettle(store::Connection& conn, const std::string& companyId,
                           const std::vector<std::string>& orderIds, int64_t nowMs);

// The enabled account with this code; answers its name. Refuses "结算账户不存在" /
// "结算账户已停用".
std::string requireLiveAccount(store::Connection& conn, const std::string& companyId,
                               const std::string& code);
// Books one counter-row per account for everything booked under `sourceId`, so they net to 0.
void reverseMovements(store::Connection& conn, const std::string& companyId,
                      const std::string& sourceId, const Person& who, int64_t nowMs);
// The next number of a settle_orders type ("receipt", "payment", "chargeoff", "finTransfer",
// "dailyIncpay").
std::string issueSettleNo(store::Connection& conn, const std::string& companyId,
                          const std::string& ordersType, int64_t nowMs);

}  // namespace pelor::finance
