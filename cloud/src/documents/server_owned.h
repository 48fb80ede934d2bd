#pragma once
// The fields of a document's lines and header whose values the server owns. A line keeps every
// other key the page sends (theme columns), and the page sends back whole lines it read, so these
// are listed once here: dropped from what a save keeps of the page's keys, never answered from
// what a line kept, and answered only as the server derives them. Trade documents and stock
// documents both keep their lines this way. Beside these, a stock line's `goods_price` and
// `total_money` are what the stock engine booked (stock_engine.cpp, inflowOf) and its batch
// entries are the batches it moved.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace pelor::documents {

// Line fields, in key order (a read walks them beside a line's saved keys).
inline constexpr std::string_view kServerLineFields[] = {
    "_id",                  // the line's id (stock lines)
    "cost_amount",          // cost of the line: base quantity × the goods' cost at approval
    "cost_money",           // another name for the line's cost
    "cost_price",           // the goods' cost per line unit at approval
    "cost_price_snapshot",  // an older name for it
    "line_id",              // the line's id (trade lines)
    "orders_id",            // the document the line belongs to
    "profit_amount",        // amount − cost
    "profit_money",         // another name for the profit
    "profit_rate",          // profit ÷ amount
    "refund_goods_cnt",     // what refunds of a sale took back of the line
    "sales_goods_cnt",      // what sales took of an advance order's line
    "src_line_id",          // the line it was made from: a typed column, checked against it
    "stock_base_cnt",       // what stock documents applied, in base units
    "stock_cnt",            // the same in the line's unit
};
static_assert(std::is_sorted(std::begin(kServerLineFields), std::end(kServerLineFields)));

inline bool isServerLineField(std::string_view key) {
  return std::binary_search(std::begin(kServerLineFields), std::end(kServerLineFields), key);
}

// Drops the server's fields from a line as the page sent it.
inline void dropServerLineFields(nlohmann::json& line) {
  for (auto key : kServerLineFields) line.erase(std::string(key));
}

// The header: every typed column of a document is the server's and is written over its saved
// doc on reading. The one object a header keeps as sent, the party snapshot, takes its `_id` and
// `name` from the party's record at each save (ownSnapshot); the rest of it (contact, telephone,
// address, a sale's delivery details) is the document's own.
inline void ownSnapshot(nlohmann::json& snapshot, const std::string& partyId,
                        const std::string& partyName) {
  if (!snapshot.is_object()) snapshot = nlohmann::json::object();
  snapshot["_id"] = partyId;
  snapshot["name"] = partyName;
}

}  // namespace pelor::documents
