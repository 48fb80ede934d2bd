#pragma once
// Argon2id (libargon2), stored as libsodium stores it; the cost is a setting so tests can use
// the cheapest one.
// Hashing is slow and takes the cost's memory, so only a few run at once (at most one per two
// cores and a bounded total of memory); the rest wait their turn and are then refused as busy.
// The hashes run on threads of the lowest priority, so the calls that do not hash keep their
// cores; the caller waits for the answer. Callers hash with no database transaction open.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/hash_text.h"

namespace pelor {
class IdlePool;
}

namespace pelor::accounts {

class HashMemory;

struct HashCost {
  unsigned long long opsLimit;
  std::size_t memLimit;
  static HashCost interactive();  // what the product uses
  static HashCost minimal();      // tests only
};

class PasswordHasher {
 public:
  static constexpr std::size_t kMemoryBudget = 384u * 1024 * 1024;
  // Long enough that a burst of sign-ins is answered slower rather than refused.
  static constexpr std::chrono::milliseconds kQueueWait{5000};

  explicit PasswordHasher(HashCost cost, std::optional<std::size_t> slots = std::nullopt,
                          std::chrono::milliseconds queueWait = kQueueWait);
  ~PasswordHasher();
  // Both throw the "busy, retry" business error when no slot frees up in time.
  std::string hash(std::string_view password) const;
  // A missing or unreadable stored hash costs the same as a real one and never matches, so the
  // time of an answer does not tell whether an account exists.
  bool verify(const std::string& storedHash, std::string_view password) const;
  std::size_t slots() const { return slots_; }
  // Called on the hashing thread, before the work: lets tests look at the world while hashing.
  void setWhileHashing(std::function<void()> observer) { whileHashing_ = std::move(observer); }

 private:
  template <typename Work>
  auto inSlot(std::size_t bytes, Work&& work) const;

  HashText own_;  // the type and cost of new hashes
  HashText dummy_;
  std::size_t slots_;
  std::chrono::milliseconds queueWait_;
  class Gate;
  std::unique_ptr<Gate> gate_;
  std::unique_ptr<HashMemory> memory_;
  // One thread per slot: a call that has its slot never waits for a thread.
  std::unique_ptr<IdlePool> threads_;
  std::function<void()> whileHashing_;
};

}  // namespace pelor::accounts
