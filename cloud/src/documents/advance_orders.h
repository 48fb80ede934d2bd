#pragma once
// Sales orders made from an advance order (`prepare_id`): each advance line counts in
// `sales_goods_cnt` what the live sales made from it hold of its goods, option combination and
// unit, so the next conversion offers only the rest.
#include <cstdint>
#include <string>

#include "store/database.h"

namespace pelor::documents {

// Refuses an advance order that is not a live sales order of the company (or is `selfId`).
void requireAdvanceOrder(store::Connection& conn, const std::string& companyId,
                         const std::string& prepareId, const std::string& selfId);

// Recounts the advance order's lines from the live sales made from it; run after any save or
// void of such a sale, in its transaction.
void syncAdvanceOrder(store::Connection& conn, const std::string& companyId,
                      const std::string& prepareId);

}  // namespace pelor::documents
