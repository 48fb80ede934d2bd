#pragma once
// Argon2id through libsodium; the cost is a setting so tests can use the cheapest one.
#include <cstddef>
#include <string>
#include <string_view>

namespace pelor::accounts {

struct HashCost {
  unsigned long long opsLimit;
  std::size_t memLimit;
  static HashCost interactive();  // what the product uses
  static HashCost minimal();      // tests only
};

class PasswordHasher {
 public:
  explicit PasswordHasher(HashCost cost) : cost_(cost) {}
  std::string hash(std::string_view password) const;
  bool verify(const std::string& storedHash, std::string_view password) const;

 private:
  HashCost cost_;
};

}  // namespace pelor::accounts
