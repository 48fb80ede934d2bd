#pragma once
// The stored text of a password hash, `$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<hash>`
// (base64 without padding), in exactly the form libsodium writes and reads, so that hashes
// stored by either stay valid.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelor::accounts {

enum class Argon2Type { I, Id };

struct HashText {
  Argon2Type type = Argon2Type::Id;
  std::uint32_t memoryKiB = 0;
  std::uint32_t passes = 0;
  std::string salt;    // raw bytes
  std::string digest;  // raw bytes
};

std::string formatHashText(const HashText& hash);
// Empty for any text that is not one such hash (other versions, several lanes, bad base64,
// salts or digests of unusual length, anything trailing).
std::optional<HashText> parseHashText(std::string_view text);

}  // namespace pelor::accounts
