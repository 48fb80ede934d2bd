#include "accounts/password_hasher.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/errors.h"
#include "core/idle_pool.h"

namespace pelor::accounts {
namespace {

// The hash is bound by memory traffic more than by the core: past one per two cores, more
// at once add little speed and slow every other call on the machine.
std::size_t defaultSlots(const HashCost& cost) {
  std::size_t cores = std::max(1u, std::thread::hardware_concurrency() / 2);
  std::size_t byMemory = PasswordHasher::kMemoryBudget / std::max<std::size_t>(cost.memLimit, 1);
  return std::clamp<std::size_t>(std::min(cores, byMemory), 1, 1024);
}

}  // namespace

// The slots. A waiter is woken the moment a slot frees: the library's timed semaphore wait
// polls with sleeps of up to 64 ms, which left slots idle while calls queued for them.
class PasswordHasher::Gate {
 public:
  explicit Gate(std::size_t slots) : free_(slots) {}

  bool enter(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, wait, [&] { return free_ > 0; })) return false;
    --free_;
    return true;
  }

  void leave() {
    {
      std::lock_guard lock(mutex_);
      ++free_;
    }
    freed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t free_;
};

HashCost HashCost::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashCost HashCost::minimal() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

PasswordHasher::PasswordHasher(HashCost cost, std::optional<std::size_t> slots,
                               std::chrono::milliseconds queueWait)
    : cost_(cost),
      slots_(std::clamp<std::size_t>(slots.value_or(defaultSlots(cost)), 1, 1024)),
      queueWait_(queueWait),
      gate_(std::make_unique<Gate>(slots_)),
      threads_(std::make_unique<IdlePool>(slots_)),
      // Same cost as real hashes, of a random password nobody knows.
      dummyHash_(rawHash(std::to_string(randombytes_random()) + "-no-account")) {}

PasswordHasher::~PasswordHasher() = default;

template <typename Work>
auto PasswordHasher::inSlot(Work&& work) const {
  if (!gate_->enter(queueWait_)) throw err::busy();
  struct Release {
    Gate& gate;
    ~Release() { gate.leave(); }
  } release{*gate_};
  return threads_
      ->submit([&] {
        if (whileHashing_) whileHashing_();
        return work();
      })
      .get();
}

std::string PasswordHasher::rawHash(std::string_view password) const {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost_.opsLimit, cost_.memLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

std::string PasswordHasher::hash(std::string_view password) const {
  return inSlot([&] { return rawHash(password); });
}

bool PasswordHasher::verify(const std::string& storedHash, std::string_view password) const {
  // An account without a password cannot sign in by one, but takes as long to refuse.
  bool real = !storedHash.empty();
  const std::string& against = real ? storedHash : dummyHash_;
  bool match = inSlot([&] {
    return crypto_pwhash_str_verify(against.c_str(), password.data(), password.size()) == 0;
  });
  return real && match;
}

}  // namespace pelor::accounts
