#include "accounts/password_hasher.h"

#include <argon2.h>
#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>

#include "accounts/hash_memory.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/idle_pool.h"

namespace pelor::accounts {
namespace {

constexpr std::size_t kSaltBytes = 16, kDigestBytes = 32;  // as libsodium's stored hashes

// The hash is bound by memory traffic more than by the core: past one per two cores, more
// at once add little speed and slow every other call on the machine.
std::size_t defaultSlots(const HashCost& cost) {
  std::size_t cores = std::max(1u, std::thread::hardware_concurrency() / 2);
  std::size_t byMemory = PasswordHasher::kMemoryBudget / std::max<std::size_t>(cost.memLimit, 1);
  return std::clamp<std::size_t>(std::min(cores, byMemory), 1, 1024);
}

std::size_t memoryBytes(std::uint32_t memoryKiB) {
  return std::max<std::size_t>(memoryKiB, ARGON2_MIN_MEMORY) * 1024;
}

// libargon2 asks for its memory through a callback without context: it gets the block lent
// to the hash running on this thread, and gives nothing back (the block is kept).
thread_local std::span<std::byte> lentMemory;

int lend(std::uint8_t** memory, std::size_t bytes) {
  if (bytes > lentMemory.size()) return ARGON2_MEMORY_ALLOCATION_ERROR;
  *memory = reinterpret_cast<std::uint8_t*>(lentMemory.data());
  return ARGON2_OK;
}

void keep(std::uint8_t*, std::size_t) {}

// libargon2 takes its inputs through non-const pointers; it writes to them only when its flags
// ask it to wipe them, and these flags do not.
std::uint8_t* input(std::string_view bytes) {
  return reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data()));
}

// The `length`-byte digest of `password` under the type, cost and salt of `params`.
std::string digestOf(const HashText& params, std::size_t length, std::string_view password,
                     std::span<std::byte> memory) {
  std::string out(length, '\0');
  argon2_context context{};
  context.out = reinterpret_cast<std::uint8_t*>(out.data());
  context.outlen = static_cast<std::uint32_t>(out.size());
  context.pwd = input(password);
  context.pwdlen = static_cast<std::uint32_t>(password.size());
  context.salt = input(params.salt);
  context.saltlen = static_cast<std::uint32_t>(params.salt.size());
  context.t_cost = params.passes;
  context.m_cost = params.memoryKiB;
  context.lanes = context.threads = 1;
  context.version = ARGON2_VERSION_13;
  context.allocate_cbk = lend;
  context.free_cbk = keep;
  context.flags = ARGON2_DEFAULT_FLAGS;
  lentMemory = memory;
  int result = argon2_ctx(&context, params.type == Argon2Type::Id ? Argon2_id : Argon2_i);
  lentMemory = {};
  if (result != ARGON2_OK)
    throw std::runtime_error(std::string("password hashing failed: ") +
                             argon2_error_message(result));
  return out;
}

HashText ownType(const HashCost& cost) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  return {Argon2Type::Id,
          static_cast<std::uint32_t>(std::min(cost.memLimit / 1024, kMax)),
          static_cast<std::uint32_t>(std::min<unsigned long long>(cost.opsLimit, kMax)),
          {},
          {}};
}

// Stands in for a missing hash: same cost, matched by nothing (see verify).
HashText dummyOf(HashText own) {
  own.salt = crypto::randomBytes(kSaltBytes);
  own.digest = crypto::randomBytes(kDigestBytes);
  return own;
}

}  // namespace

// The slots. A waiter is woken the moment a slot frees: the library's timed semaphore wait
// polls with sleeps of up to 64 ms, which left slots idle while calls queued for them.
class PasswordHasher::Gate {
 public:
  explicit Gate(std::size_t slots) : slots_(slots), free_(slots) {}

  bool enter(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, wait, [&] { return free_ > 0; })) return false;
    --free_;
    return true;
  }

  // True when no slot is taken any more.
  bool leave() {
    bool idle;
    {
      std::lock_guard lock(mutex_);
      idle = ++free_ == slots_;
    }
    freed_.notify_one();
    return idle;
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  const std::size_t slots_;
  std::size_t free_;
};

HashCost HashCost::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashCost HashCost::minimal() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

PasswordHasher::PasswordHasher(HashCost cost, std::optional<std::size_t> slots,
                               std::chrono::milliseconds queueWait)
    : own_(ownType(cost)),
      dummy_(dummyOf(own_)),
      slots_(std::clamp<std::size_t>(slots.value_or(defaultSlots(cost)), 1, 1024)),
      queueWait_(queueWait),
      gate_(std::make_unique<Gate>(slots_)),
      memory_(std::make_unique<HashMemory>()),
      threads_(std::make_unique<IdlePool>(slots_)) {}

PasswordHasher::~PasswordHasher() = default;

// The caller takes the memory, so a new block is mapped at its priority, not the hashing
// thread's.
template <typename Work>
auto PasswordHasher::inSlot(std::size_t bytes, Work&& work) const {
  if (!gate_->enter(queueWait_)) throw err::busy();
  struct Release {
    const PasswordHasher& owner;
    std::optional<HashMemory::Block> block;
    ~Release() {
      if (block) owner.memory_->keep(std::move(*block));
      if (owner.gate_->leave()) owner.memory_->clear();  // no hash runs to keep it for
    }
  } release{*this, std::nullopt};
  auto memory = release.block.emplace(memory_->take(bytes)).bytes();
  return threads_
      ->submit([&] {
        if (whileHashing_) whileHashing_();
        return work(memory);
      })
      .get();
}

std::string PasswordHasher::hash(std::string_view password) const {
  HashText text = own_;
  text.salt = crypto::randomBytes(kSaltBytes);
  text.digest = inSlot(memoryBytes(text.memoryKiB), [&](std::span<std::byte> memory) {
    return digestOf(text, kDigestBytes, password, memory);
  });
  return formatHashText(text);
}

bool PasswordHasher::verify(const std::string& storedHash, std::string_view password) const {
  // An account without a readable password hash cannot sign in by one, but takes as long to
  // refuse. No stored hash asks for more memory than all slots together may use.
  auto stored = parseHashText(storedHash);
  bool real = stored && memoryBytes(stored->memoryKiB) <=
                            std::max(kMemoryBudget, memoryBytes(own_.memoryKiB));
  const HashText& against = real ? *stored : dummy_;
  auto digest = inSlot(memoryBytes(against.memoryKiB), [&](std::span<std::byte> memory) {
    return digestOf(against, against.digest.size(), password, memory);
  });
  return real && sodium_memcmp(digest.data(), against.digest.data(), digest.size()) == 0;
}

}  // namespace pelor::accounts
