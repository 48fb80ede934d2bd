#pragma once
// Running totals behind the receivable and payable report: per party and company month, the
// trade total that became owed (approved, live orders; refunds negative) and the money that
// settled it (receipts and payments with their counted discounts). The engines that approve,
// void or edit an order or a money document book the change here in the same transaction, so
// the report reads whole months from the totals and only a period's partial edge months from
// the documents themselves.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "store/database.h"

namespace pelor::finance {

enum class ArrearsSide : int64_t { Customer = 1, Supplier = 2 };

// Where a side's parties and trade orders are: the party table, the orders' party column and
// the trade type with its refund.
struct PartySide {
  ArrearsSide side;
  const char* table;
  const char* column;
  const char* trade;
  const char* refund;
};
constexpr PartySide kCustomerSide{ArrearsSide::Customer, "store", "store_id", "sales",
                                  "sales-refund"};
constexpr PartySide kSupplierSide{ArrearsSide::Supplier, "supplier", "supplier_id", "purchase",
                                  "purchase-refund"};

// What one document adds to its party's month (signed; tenths of a fen).
struct ArrearsEntry {
  ArrearsSide side = ArrearsSide::Customer;
  std::string partyId;
  int64_t date = 0;
  int64_t should = 0, actual = 0, discount = 0;
};

// The order's share as it stands: none unless approved, live, of a trade type and with a party.
// Reads orders_type, store_id, supplier_id, orders_date, orders_total_money, state, void.
std::optional<ArrearsEntry> orderEntry(const store::Row& order);
// The money document's share as it stands: receipts and payments of the six settling types,
// approved and live. Reads orders_type, settle_type, biz_id, orders_date, actual_money,
// discount_money, state, void.
std::optional<ArrearsEntry> moneyEntry(const store::Row& doc);

// A settle type's part of a document's cash and discount for the report: its side, and the
// signs its cash and discount count with (0 = not counted). Nothing for other types.
struct MoneyCounting {
  ArrearsSide side;
  int cash, discount;
};
std::optional<MoneyCounting> moneyCounting(int64_t settleType);
// A trade order type's side and sign (refunds −1). Nothing for other types.
std::optional<std::pair<ArrearsSide, int>> orderCounting(const std::string& ordersType);

// Books the difference between what the document added before a change (`before`, read
// before it) and what it adds now (read again by id). Call after every change of an order's
// or a money document's state, void, party, total or date, in the same transaction.
void trackOrderArrears(store::Connection& conn, const std::string& companyId,
                       const store::Row& before);
void trackMoneyArrears(store::Connection& conn, const std::string& companyId,
                       const store::Row& before);

// The company month (yyyymm, China Standard Time) a moment falls in, and where a month starts.
int64_t companyMonth(int64_t ms);
int64_t monthStartMs(int64_t month);

// The totals counted afresh from the documents, keyed by side, party and month; zero sums left
// out. For checks and for data written around the engines (seeding).
struct ArrearsSums {
  int64_t should = 0, actual = 0, discount = 0;
  bool operator==(const ArrearsSums&) const = default;
};
using ArrearsKey = std::tuple<int64_t, std::string, int64_t>;
std::map<ArrearsKey, ArrearsSums> recountArrears(store::Connection& conn,
                                                 const std::string& companyId);
// Month totals rolled up to years (keyed yyyy).
std::map<ArrearsKey, ArrearsSums> yearsOf(const std::map<ArrearsKey, ArrearsSums>& months);
// The stored totals of a company by month (or by year), zero sums left out.
std::map<ArrearsKey, ArrearsSums> storedArrears(store::Connection& conn,
                                                const std::string& companyId, bool years = false);
// Replaces a company's totals with a recount.
void rebuildArrears(store::Connection& conn, const std::string& companyId);

}  // namespace pelor::finance
