#pragma once
// Stock documents made from a trade order (sales, sales-refund, purchase, purchase-refund):
// the order must be approved, each line stays within its line's unapplied remainder with the
// remainder's sign, and the applied quantities and the order's state follow every posting and
// void.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "store/database.h"

namespace pelor::stock::source {

struct Order {
  std::string id, type, no, partyId, partyName;
  int64_t state = 0;
  int bizType = 0;  // 1 customer, 2 supplier
};

// The stock type a document applying an order of `type` carries; 0 for other types.
int stkTypeFor(const std::string& type);
bool isTradeType(const std::string& type);

// The live order of that type, checked to fit the stock type and to be at state 1.
Order requireApplicable(store::Connection& conn, const std::string& companyId,
                        const std::string& type, const std::string& id, int stkType);

// Checks one line's base quantity against its order line (what earlier lines of the same
// document applied is in `applied`); `label` names the line in the refusal. Answers the part of
// the order line's amount that quantity takes: the parts of a line add up to its amount.
int64_t checkLine(store::Connection& conn, const std::string& companyId, const Order& order,
                  const std::string& srcLineId, const std::string& goodsId, int64_t baseQty,
                  const std::string& label, std::map<std::string, int64_t>& applied);

// Adds the applied quantities and moves the order 1 → 2 once every goods line is done.
void apply(store::Connection& conn, const std::string& companyId, const Order& order,
           const std::map<std::string, int64_t>& applied, int64_t nowMs);

// Takes back what a voided document applied and, when it applied any, returns the order to
// state 1. Refuses an order past its stock step (delivered, paid or completed).
void restore(store::Connection& conn, const std::string& companyId, const std::string& type,
             const std::string& orderId, const std::string& stockOrdersId, int64_t nowMs);

}  // namespace pelor::stock::source
