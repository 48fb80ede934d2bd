#pragma once
// Sales refunds made from a sale: the refund names the sale, each of its lines the sale's line
// it takes back, and what the refunds take back of a line never exceeds what it sold, checked
// when a refund is saved and again when it is approved; a voided refund frees what it took.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "actions/action_table.h"
#include "documents/order_record.h"
#include "store/database.h"

namespace pelor::documents {

// Line id of the sale → the base quantity (thousandths) its live refunds take back.
using RefundedLines = std::unordered_map<std::string, int64_t>;

// Which refunds count: every live one (a draft holds what it takes back, so a second refund of
// the line is refused when it is saved), or the approved ones (what approval checks against:
// of two that would take back too much, the first approved stands).
enum class Counted { Live, Approved };

bool hasRefunds(store::Connection& conn, const std::string& companyId, const std::string& saleId);
// What the refunds of a sale take back of each of its lines; `except` leaves one refund out.
RefundedLines refundedLines(store::Connection& conn, const std::string& companyId,
                            const std::string& saleId, const std::string& except = "",
                            Counted counted = Counted::Live);
// The read of the live refunds made from a sale (their ids, oldest first), and the read of
// refundedLines as a statement with its answer made of the rows: for a caller that sends them
// with others in one round trip.
store::Statement refundIdsRead(const std::string& companyId, const std::string& saleId);
store::Statement refundedLinesRead(const std::string& companyId, const std::string& saleId,
                                   const std::string& except = "", Counted counted = Counted::Live);
RefundedLines refundedLinesOf(const store::Rows& rows);

// Refuses a refund (`refundId`, "" when new) made from a sale that is not a stocked-out sale of
// the same customer the caller may read, with a line that names no line of the sale or names one
// of other goods, or that would take back more of a line than it sold.
void checkRefundSource(actions::Call& call, const OrderInput& in, const std::string& refundId);
// The same at the approval of a stored refund (a row of orders), against the refunds approved
// before it: what approval makes owed and lets come back into stock never exceeds the sale.
void checkRefundApproval(store::Connection& conn, const std::string& companyId,
                         const store::Row& refund);

}  // namespace pelor::documents
