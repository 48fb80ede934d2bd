#pragma once
// The figures the sales statistics read, kept beside the documents: one row per counted sales
// order or refund (approved and live), one per its goods, and the goods' totals per company day
// and month for long periods. The document actions book every change of a sale's or refund's
// state, void, date, party, maker or lines here in the same transaction, so a report never sums
// the order lines themselves.
#include <string>

#include "store/database.h"

namespace pelor::reports {

// Books what the order counts for now in place of what it counted for before. Any order id
// may be given: a purchase, a draft or a voided document counts for nothing.
void trackSalesOrder(store::Connection& conn, const std::string& companyId,
                     const std::string& ordersId);

// Forgets the company's figures and books every order again (after documents were written
// around the engines, and in checks).
void rebuildSalesFacts(store::Connection& conn, const std::string& companyId);

// The company's stored figures as text, one line per row in key order, to compare a booked
// history with a rebuilt one.
std::string dumpSalesFacts(store::Connection& conn, const std::string& companyId);

}  // namespace pelor::reports
