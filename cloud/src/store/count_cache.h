#pragma once
// Counts of list filters, each kept with the version of the data it was counted at (the caller
// reads that version, e.g. the order lists' orders_version): a clerk paging through one filter is
// answered the count without counting every match again, until a write changes the version.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "store/database.h"

namespace pelor::store {

class CountCache {
 public:
  // The key of a filter: its condition and parameters (the company and the viewer among them).
  // Empty when the filter is too long to keep.
  static std::string keyOf(const std::string& where, const Params& params);

  std::optional<int64_t> find(const std::string& key, int64_t version) const;
  void keep(const std::string& key, int64_t version, int64_t count);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::pair<int64_t, int64_t>> counts_;  // version, count
};

}  // namespace pelor::store
