#pragma once
// The engine's shared bookkeeping: the stock record of one (goods, SKU, warehouse), one
// movement appended to its ledger with the balance after it, the goods' cost refreshed from its
// records, the company's stock settings and the "#n:「name」" label of a refused line.
#include <cstdint>
#include <optional>
#include <string>

#include "store/database.h"

namespace pelor::stock::ledger {

struct StockRow {
  std::string id;
  int64_t remain = 0, cost = 0, flows = 0;
};

// The record, created (at the goods' cost) when missing.
StockRow load(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
              const std::string& skuId, const std::string& warehouseId, int64_t nowMs);

struct Movement {
  std::string ordersId, lineId, goodsId, skuId, warehouseId;
  int64_t optType = 0, qty = 0, cost = 0, amount = 0, ordersDate = 0;
  std::optional<int64_t> reverseOf;
};
// Appends the movement, moves the record's balance by `qty` and sets its cost to `cost`.
void append(store::Connection& conn, const std::string& companyId, StockRow& row, const Movement& m,
            int64_t nowMs);

// Moving average of an inflow of `q` at `c` onto `old` at `cost`.
int64_t averageCost(int64_t old, int64_t cost, int64_t q, int64_t c);

// Goods cost = remain-weighted cost of its records; kept while nothing is in stock.
void refreshGoodsCost(store::Connection& conn, const std::string& companyId,
                      const std::string& goodsId, int64_t nowMs);

struct Policy {
  bool refuseNegative = false;  // stock.disableZeroStockOut
  int costMethod = 1;           // global.costCaclType: 1 average, 2 purchase price, 3 bid price
};
Policy policyOf(store::Connection& conn, const std::string& companyId);

std::string lineLabel(std::size_t index, const std::string& name);

}  // namespace pelor::stock::ledger
