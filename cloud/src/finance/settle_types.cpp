/*
 * Holds the fixed table of settle types and answers lookups over it. settleTypeOf scans the table
 * in order and returns a pointer into the static array, so the pointer stays valid for the
 * program's whole run; an unknown code yields nullptr, which callers must check. ordersTypeOf maps
 * a family to its document type, and codePrefixOf appends "-orders-" to that.
 */
#include "finance/settle_types.h"

namespace pelor::finance {
namespace {

// The codes are distinct, so a lookup never depends on row order; only the two charge-off rows
// carry a sourceOrdersType and an accountSign of 0.
constexpr SettleType kTypes[] = {
    {10, Family::Receipt, PartyKind::Customer, "sales", "", false, +1, "销售收款"},
    {30, Family::Receipt, PartyKind::Customer, "sales", "", true, +1, "预收款"},
    {21, Family::Receipt, PartyKind::Supplier, "purchase-refund", "", false, +1, "进货退款"},
    {20, Family::Payment, PartyKind::Supplier, "purchase", "", false, -1, "进货付款"},
    {40, Family::Payment, PartyKind::Supplier, "purchase", "", true, -1, "预付款"},
    {11, Family::Payment, PartyKind::Customer, "sales-refund", "", false, -1, "销售退款"},
    {101, Family::Chargeoff, PartyKind::Customer, "sales", "sales-refund", false, 0, "销退冲销售"},
    {201, Family::Chargeoff, PartyKind::Supplier, "purchase", "purchase-refund", false, 0,
     "购退冲采购"},
};

}  // namespace

const SettleType* settleTypeOf(int code) {
  for (const auto& t : kTypes)
    if (t.code == code) return &t;
  return nullptr;
}

const char* ordersTypeOf(Family f) {
  switch (f) {
    case Family::Receipt:
      return "receipt";
    case Family::Payment:
      return "payment";
    // Chargeoff, and any other family value, lands here.
    default:
      return "chargeoff";
  }
}

std::string codePrefixOf(Family f) { return std::string(ordersTypeOf(f)) + "-orders-"; }

}  // namespace pelor::finance
