#pragma once
// Thin wrappers over libsodium: randomness and fast digests (never for passwords).
#include <cstddef>
#include <string>
#include <string_view>

namespace pelor::crypto {

void init();  // once, before any other call
std::string randomBytes(std::size_t n);
std::string randomHex(std::size_t bytes);
// A uniformly random text of `length` characters drawn from `alphabet`.
std::string randomFrom(std::string_view alphabet, std::size_t length);
std::string sha256Hex(std::string_view data);
// HMAC-SHA-256 of `data` under `key`, in hexadecimal: a signature only the key's holder makes.
std::string hmacSha256Hex(std::string_view key, std::string_view data);
std::string base64Url(std::string_view bytes);
std::string base64(std::string_view bytes);
// Compares without leaking where two texts differ.
bool equalConstantTime(std::string_view a, std::string_view b);

}  // namespace pelor::crypto
