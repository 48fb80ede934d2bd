#pragma once
// The counts of the order lists' filters, each kept with the version of the company's documents
// of its kind (table orders_version) it was counted at: a clerk paging through one filter is
// answered the count without counting every match again, until a write changes the version.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "store/database.h"

namespace pelor::documents {

class ListCounts {
 public:
  // The key of a filter: its condition and parameters (the company and the viewer among them).
  // Empty when the filter is too long to keep.
  static std::string keyOf(const std::string& where, const store::Params& params);

  std::optional<int64_t> find(const std::string& key, int64_t version) const;
  void keep(const std::string& key, int64_t version, int64_t count);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::pair<int64_t, int64_t>> counts_;  // version, count
};

// The read of the version of a company's documents of a kind, and the version it answered as the
// caller's transaction sees it (-1 before the first write).
store::Statement ordersVersionRead(const std::string& companyId, const std::string& ordersType);
int64_t ordersVersionOf(const store::Rows& answer);

}  // namespace pelor::documents
