#pragma once
// The party's details a trade document keeps as the page sent them: the customer or supplier
// snapshot of its header and a sale's delivery address. Each field is read as declared (a text
// as plain text of a bounded length, a number as a number) and nothing else is kept, so none
// holds a control character, markup of another type or a key the page never sends.
#include <nlohmann/json.hpp>

namespace pelor::documents {

// The address fields sent in `value` (contact, telephone, address, regions, regioncode and the
// map position `localtion`), only those present; refuses a field of the wrong type or length.
nlohmann::json partyAddress(const nlohmann::json& value);
// The snapshot of the document's party: its address and its price level (sale_grade,
// sale_discount_rate). Its id and name are the server's (see order_store).
nlohmann::json partySnapshot(const nlohmann::json& value);

}  // namespace pelor::documents
