/*
 * Takes budget bytes with a compare-and-swap loop; leases give them back on release, on
 * move-assignment and on destruction.
 */
#include "transport/body_budget.h"

#include <utility>

namespace pelor::transport {

bool BodyBudget::take(std::uint64_t bytes) {
  auto used = used_.load();
  do {
    // Checking bytes first keeps limit_ - bytes from wrapping: limit 100, used 70, bytes 40 gives
    // 70 > 60, refused.
    if (bytes > limit_ || used > limit_ - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes));
  return true;
}

BodyLease::BodyLease(BodyLease&& other) noexcept
    : budget_(other.budget_), held_(std::exchange(other.held_, 0)) {}

BodyLease& BodyLease::operator=(BodyLease&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = other.budget_;
    held_ = std::exchange(other.held_, 0);
  }
  return *this;
}

bool BodyLease::grow(std::uint64_t bytes) {
  if (bytes == 0) return true;
  if (!budget_ || !budget_->take(bytes)) return false;
  held_ += bytes;
  return true;
}

void BodyLease::release() {
  if (budget_ && held_) budget_->give(held_);
  held_ = 0;
}

}  // namespace pelor::transport
