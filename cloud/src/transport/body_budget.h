#pragma once
// Bytes of request bodies held in memory by all connections together. Each request takes its
// share as its body arrives and gives it back once it has been answered, so that many large
// bodies at once are refused instead of exhausting memory.
#include <atomic>
#include <cstdint>

namespace pelor::transport {

class BodyBudget {
 public:
  explicit BodyBudget(std::uint64_t limit) : limit_(limit) {}
  BodyBudget(const BodyBudget&) = delete;
  BodyBudget& operator=(const BodyBudget&) = delete;

  // Takes `bytes` unless that would pass the limit.
  bool take(std::uint64_t bytes);
  void give(std::uint64_t bytes) { used_ -= bytes; }
  std::uint64_t used() const { return used_; }

 private:
  const std::uint64_t limit_;
  std::atomic<std::uint64_t> used_{0};
};

// One request's share, given back when it ends.
class BodyLease {
 public:
  BodyLease() = default;
  explicit BodyLease(BodyBudget& budget) : budget_(&budget) {}
  BodyLease(BodyLease&& other) noexcept;
  BodyLease& operator=(BodyLease&& other) noexcept;
  ~BodyLease() { release(); }

  // False (taking nothing) when the budget has no room for `bytes` more.
  bool grow(std::uint64_t bytes);
  void release();

 private:
  BodyBudget* budget_ = nullptr;
  std::uint64_t held_ = 0;
};

}  // namespace pelor::transport
