#include "documents/order_kind.h"

namespace pelor::documents {

namespace {

// Undoing a sale's stock-out, or a sales refund's stock-in, takes the stock-in right; the purchase
// side's is undone by whoever may move its stock. A delivered sale, or a paid purchase (待完成),
// steps back to 2 first and keeps its stock; a paid refund keeps its stock until its payment is
// undone.
const StockUndo kSalesUndo{{2}, {"stock-into"}, {3, 4}};
const StockUndo kSalesRefundUndo{{2}, {"stock-into"}, {}};
const StockUndo kPurchaseUndo{{2}, {"purchase-orders-intostock", "stock-into"}, {3, 4}};
const StockUndo kPurchaseRefundUndo{{2}, {"purchase-refund-outstock", "stock-out"}, {}};

}  // namespace

const std::vector<OrderKind>& orderKinds() {
  static const std::vector<OrderKind> kinds = {
      {"sales", "sales/orders", "sales-orders-", "XS", Party::Customer, false,
       "sales-orders-outstock", kSalesUndo},
      {"sales-refund", "sales/refund", "sales-refund-", "XT", Party::Customer, true,
       "sales-refund-intostock", kSalesRefundUndo},
      {"purchase", "purchase/orders", "purchase-orders-", "CG", Party::Supplier, false,
       "purchase-orders-intostock", kPurchaseUndo},
      {"purchase-refund", "purchase/refund", "purchase-refund-", "CT", Party::Supplier, true,
       "purchase-refund-outstock", kPurchaseRefundUndo},
  };
  return kinds;
}

const OrderKind* kindOfType(std::string_view type) {
  for (const auto& k : orderKinds())
    if (k.type == type) return &k;
  return nullptr;
}

}  // namespace pelor::documents
