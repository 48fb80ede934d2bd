#include "store/count_cache.h"

namespace pelor::store {
namespace {
// Filters are few per company; a client sending endless new ones costs recounts, not memory.
constexpr std::size_t kMaxFilters = 1024;
constexpr std::size_t kMaxKeyBytes = 2048;
}  // namespace

std::string CountCache::keyOf(const std::string& where, const Params& params) {
  std::string key = where;
  for (const auto& p : params) {
    // A tag and a length before each value: no two lists of values write the same key.
    if (std::holds_alternative<int64_t>(p)) {
      key += "\ni" + std::to_string(std::get<int64_t>(p));
    } else if (const auto* text = std::get_if<std::string>(&p)) {
      key += "\ns" + std::to_string(text->size()) + ':' + *text;
    } else {
      key += "\nn";
    }
    if (key.size() > kMaxKeyBytes) return {};
  }
  return key;
}

std::optional<int64_t> CountCache::find(const std::string& key, int64_t version) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(key);
  if (it == counts_.end() || it->second.first != version) return std::nullopt;
  return it->second.second;
}

void CountCache::keep(const std::string& key, int64_t version, int64_t count) {
  std::lock_guard lock(mutex_);
  if (counts_.size() >= kMaxFilters && !counts_.contains(key)) counts_.clear();
  counts_[key] = {version, count};
}

}  // namespace pelor::store
