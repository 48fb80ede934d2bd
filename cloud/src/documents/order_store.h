#pragma once
// Trade documents in the store: writing a checked document with its lines, and reading
// documents back in the page's shape (money in fen, quantities as numbers, derived links and
// settlement figures from the ledgers that name the document).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "documents/order_kind.h"
#include "documents/order_record.h"
#include "store/database.h"

namespace pelor::documents {

// Who made a document and who sells it, from the session (never from the page).
struct Maker {
  std::string uid, uname, mid, mname;
};

// What an edit takes over from the stored document.
struct Kept {
  std::string id, ordersNo;
  int64_t ordersDate = 0;
  Maker maker;
  nlohmann::json doc;     // stored header doc: internal remark and fee list are taken from it
  std::string prepareId;  // the advance order stays the one the sale was made from
  int64_t state = 0;      // an approved document's new lines are costed as at approval
};

// The live (not voided) document of this kind, or nothing; and the read findOrder makes.
store::Statement orderRead(const OrderKind& kind, const std::string& companyId,
                           const std::string& id);
std::optional<store::Row> findOrder(store::Connection& conn, const std::string& companyId,
                                    const OrderKind& kind, const std::string& id);

// What insertOrder runs first to number a document dated `nowMs`, by the rule as `conn` reads it
// now: for a write transaction that will insert it to send ahead (Connection::runAhead).
std::vector<store::Expected> numberingAhead(store::Connection& conn, const OrderKind& kind,
                                            const std::string& companyId, int64_t nowMs);

// Stores a new document at state 0 with a number from the company's rule; answers the id.
std::string insertOrder(store::Connection& conn, const OrderKind& kind,
                        const std::string& companyId, OrderInput in, const std::string& partyName,
                        const Maker& maker, int64_t nowMs);

// Replaces the header and lines of a stored document, keeping what `kept` holds.
void replaceOrder(store::Connection& conn, const OrderKind& kind, const std::string& companyId,
                  OrderInput in, const std::string& partyName, const Kept& kept, int64_t nowMs);

// A live stock document, settlement or delivery order names the document.
bool isLinked(store::Connection& conn, const std::string& companyId, const std::string& id);

// Cost of a line (a row of orders_goods): its base quantity at the cost recorded when the
// document was approved.
int64_t lineCost(int64_t baseCnt, int64_t costPrice);
int64_t lineCost(const store::Row& line);
// Whether the lines of a document of this kind in this state have a cost and a profit: those of
// sales and their refunds once approved. A draft is costed only at approval; a purchase's cost
// is its price.
bool hasLineCosts(const OrderKind& kind, int64_t state);

// The document in the page's shape: its header, lines and derived id lists; with `showCosts`
// (a reader who may see costs) the lines' cost_price, cost_amount and profit_amount where they
// have them.
nlohmann::json orderJson(store::Connection& conn, const OrderKind& kind, const store::Row& row,
                         bool showCosts);
// The same written as JSON text: an order of hundreds of lines is answered without building its
// lines as a value tree.
std::string orderText(store::Connection& conn, const OrderKind& kind, const store::Row& row,
                      bool showCosts);
// The reads orderText makes of the document `id` besides its header row, for a caller that sends
// them ahead (Connection::readAhead).
std::vector<store::Statement> orderTextReads(const OrderKind& kind, const std::string& companyId,
                                             const std::string& id);
// The header alone, as a list shows it, appended as JSON text: the saved doc's members with the
// document's own columns over them, in key order as dump() writes them.
void appendOrderHeader(std::string& out, const OrderKind& kind, const store::Row& row);

}  // namespace pelor::documents
