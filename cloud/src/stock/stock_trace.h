#pragma once
// Batches and serial numbers of traced goods: checking a line's entries against the stock
// (before anything is written), booking them with their movement records, and reversing the
// records of a voided document.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "stock/stock_engine.h"

namespace pelor::stock::trace {

inline constexpr int64_t kSerials = 1, kBatches = 2;  // bits of the goods' trace_type

struct LineContext {
  std::string companyId, goodsId, skuId, warehouseId, label;
  int64_t effect = 0;  // signed base quantity, thousandths
  int stkType = 0;
  int traceType = 0;
};

// What earlier lines of the same document already take, so two lines cannot both spend a batch.
struct Taken {
  std::map<std::string, int64_t> batches;  // batch id → quantity
  std::set<std::string> serials;           // goods id + sn
};

// Checks a line's batches and serials; each batch entry is set to the batch it moves (its id,
// number and dates), or left without an id for a batch the stock-in makes.
void check(store::Connection& conn, const LineContext& line, MoveLine& entries, Taken& taken);

struct DocumentRef {
  std::string ordersId, ordersNo;
  int bizType = 0;
  std::string bizName;
};
// Books them; a batch entry gets the id of the batch it moved.
void book(store::Connection& conn, const LineContext& line, MoveLine& entries,
          const DocumentRef& doc, int64_t nowMs);

// Counter-records for every batch and serial record of the document; refuses when what came in
// has already moved on.
void reverse(store::Connection& conn, const std::string& companyId, const std::string& ordersId,
             int64_t nowMs);

}  // namespace pelor::stock::trace
