#include "documents/order_kind.h"

namespace pelor::documents {

const std::vector<OrderKind>& orderKinds() {
  static const std::vector<OrderKind> kinds = {
      {"sales", "sales/orders", "sales-orders-", "XS", Party::Customer, false,
       "sales-orders-outstock"},
      {"sales-refund", "sales/refund", "sales-refund-", "XT", Party::Customer, true,
       "sales-refund-intostock"},
      {"purchase", "purchase/orders", "purchase-orders-", "CG", Party::Supplier, false,
       "purchase-orders-intostock"},
      {"purchase-refund", "purchase/refund", "purchase-refund-", "CT", Party::Supplier, true,
       "purchase-refund-outstock"},
  };
  return kinds;
}

const OrderKind* kindOfType(std::string_view type) {
  for (const auto& k : orderKinds())
    if (k.type == type) return &k;
  return nullptr;
}

}  // namespace pelor::documents
