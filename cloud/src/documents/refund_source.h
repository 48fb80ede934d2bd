#pragma once
// Sales refunds made from a sale: the refund names the sale, each of its lines the sale's line
// it takes back, and what the live refunds take back of a line never exceeds what it sold.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "actions/action_table.h"
#include "documents/order_record.h"
#include "store/database.h"

namespace pelor::documents {

// Line id of the sale → the base quantity (thousandths) its live refunds take back.
using RefundedLines = std::unordered_map<std::string, int64_t>;

bool hasRefunds(store::Connection& conn, const std::string& companyId, const std::string& saleId);
// What the live refunds of a sale take back of each of its lines; `except` leaves one refund out.
RefundedLines refundedLines(store::Connection& conn, const std::string& companyId,
                            const std::string& saleId, const std::string& except = "");
// The read of the live refunds made from a sale (their ids, oldest first), and the read of
// refundedLines as a statement with its answer made of the rows: for a caller that sends them
// with others in one round trip.
store::Statement refundIdsRead(const std::string& companyId, const std::string& saleId);
store::Statement refundedLinesRead(const std::string& companyId, const std::string& saleId,
                                   const std::string& except = "");
RefundedLines refundedLinesOf(const store::Rows& rows);

// Refuses a refund (`refundId`, "" when new) made from a sale that is not a stocked-out sale of
// the same customer the caller may read, whose lines name lines the sale does not have or other
// goods, or that would take back more of a line than it sold.
void checkRefundSource(actions::Call& call, const OrderInput& in, const std::string& refundId);

}  // namespace pelor::documents
