#include "accounts/hash_memory.h"

#include <algorithm>

namespace pelor::accounts {

// A block of another size is dropped for the new one, so no more blocks exist than hashes
// ever ran at once.
HashMemory::Block HashMemory::take(std::size_t size) {
  std::vector<Block> dropped;
  {
    std::lock_guard lock(mutex_);
    auto fits = std::find_if(kept_.begin(), kept_.end(),
                             [&](const Block& block) { return block.size_ == size; });
    if (fits != kept_.end()) std::iter_swap(fits, kept_.end() - 1);
    if (!kept_.empty()) {
      dropped.push_back(std::move(kept_.back()));
      kept_.pop_back();
      if (dropped.back().size_ == size) return std::move(dropped.back());
    }
  }  // freed outside the lock
  return {std::make_unique_for_overwrite<std::byte[]>(size), size};
}

void HashMemory::keep(Block block) {
  std::lock_guard lock(mutex_);
  kept_.push_back(std::move(block));
}

void HashMemory::clear() {
  std::vector<Block> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(kept_);
  }  // freed outside the lock
}

std::size_t HashMemory::kept() {
  std::lock_guard lock(mutex_);
  return kept_.size();
}

}  // namespace pelor::accounts
