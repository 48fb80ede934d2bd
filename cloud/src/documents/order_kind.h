#pragma once
// The four trade-document kinds (sales, sales-refund, purchase, purchase-refund): their action
// folder, their party, the permission-code prefix and the numbering prefix. Everything that
// differs between the kinds is read from here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelor::documents {

enum class Party { Customer, Supplier };

// Undoing a document's last step. From `stepBack` states it goes back to 2 and leaves its stock
// alone; from `states` its stock documents are voided, by a holder of any of `codes`.
struct StockUndo {
  std::vector<int> states;
  std::vector<std::string> codes;
  std::vector<int> stepBack;
};

struct OrderKind {
  std::string type;        // orders_type: "sales", "sales-refund", "purchase", "purchase-refund"
  std::string folder;      // action folder: "sales/orders", "sales/refund", ...
  std::string codePrefix;  // "sales-orders-", "sales-refund-", ...
  std::string numberPrefix;
  Party party;
  bool isRefund;
  std::string applyCode;  // the kind's stock application right
  StockUndo undo;

  std::string code(std::string_view action) const { return codePrefix + std::string(action); }
  bool isSales() const { return type == "sales"; }
  // The typed column and the wire keys of the party.
  const char* partyColumn() const { return party == Party::Customer ? "store_id" : "supplier_id"; }
  const char* partySnapshot() const { return party == Party::Customer ? "store" : "supplier"; }
};

const std::vector<OrderKind>& orderKinds();
const OrderKind* kindOfType(std::string_view type);

}  // namespace pelor::documents
