#pragma once
// The engine's shared bookkeeping: the stock record of one (goods, SKU, warehouse), the
// movements of a document booked onto their records with the balance after each, the goods'
// cost refreshed from its records, the company's stock settings and the "#n:「name」" label of a
// refused line.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/money.h"
#include "store/database.h"

namespace pelor::stock::ledger {

struct StockRow {
  std::string id;
  int64_t remain = 0, cost = 0, flows = 0;
  std::string goodsId, skuId;
};

// The record, created (at the goods' cost) when missing.
StockRow load(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
              const std::string& skuId, const std::string& warehouseId, int64_t nowMs);

struct Movement {
  std::string ordersId, lineId, goodsId, skuId, warehouseId;
  int64_t optType = 0, qty = 0, cost = 0, amount = 0, ordersDate = 0;
  std::optional<int64_t> reverseOf;
};

// Goods id → the goods' cost, as read in the caller's transaction.
using GoodsCosts = std::unordered_map<std::string, int64_t>;

// The movements of one document in one warehouse. The records they touch are read once per
// goods, each movement moves its record in memory (so later lines see the balance earlier lines
// left), and flush() writes every movement and record with a few statements, then refreshes the
// cost of each goods touched. Nothing reaches the database before flush().
class Book {
 public:
  Book(store::Connection& conn, std::string companyId, std::string warehouseId, int64_t nowMs);
  // Reads the records of these goods in one go, in every warehouse (flush() prices the goods
  // from them), and the goods' costs unless `known` holds them.
  void preload(const std::vector<std::string>& goodsIds, const GoodsCosts& known = {});
  // The record as booked so far; a missing one starts at the goods' cost.
  StockRow& record(const std::string& goodsId, const std::string& skuId);
  // Appends the movement, moves the record's balance by `qty` and sets its cost to `cost`.
  void append(StockRow& row, const Movement& m);
  void flush();

 private:
  store::Connection& conn_;
  std::string companyId_, warehouseId_;
  int64_t nowMs_;
  std::set<std::string> loaded_;  // goods read
  GoodsCosts goodsCost_;
  std::map<std::pair<std::string, std::string>, StockRow> rows_;  // (goods, SKU) → record
  // goods id → (Σ remain × cost, Σ remain) of its records in the other warehouses
  std::map<std::string, std::pair<money::Wide, money::Wide>> elsewhere_;
  std::set<std::pair<std::string, std::string>> moved_;
  std::vector<store::Params> flows_;
};

// Moving average of an inflow of `q` at `c` onto `old` at `cost`.
int64_t averageCost(int64_t old, int64_t cost, int64_t q, int64_t c);

// Goods cost = remain-weighted cost of its records; kept while nothing is in stock.
void refreshGoodsCost(store::Connection& conn, const std::string& companyId,
                      const std::string& goodsId, int64_t nowMs);

struct Policy {
  bool refuseNegative = false;  // stock.disableZeroStockOut
  int costMethod = 1;           // global.costCaclType: 1 average, 2 purchase price, 3 bid price
  // Refuses a movement of `qty` that would leave `row` below zero while the company forbids it,
  // whatever takes the goods out: a stock-out, or the undoing of a stock-in. `name` starts the
  // refusal ("#n:「name」" or "「name」").
  void requireStock(const StockRow& row, int64_t qty, const std::string& name) const;
};
Policy policyOf(store::Connection& conn, const std::string& companyId);

std::string lineLabel(std::size_t index, const std::string& name);

}  // namespace pelor::stock::ledger
