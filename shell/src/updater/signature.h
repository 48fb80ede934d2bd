// Verification of minisign signatures (Ed25519, pure or BLAKE2b-prehashed) with libsodium.
//
// The public key may be given as minisign's key file text, as its base64 key line alone, or as
// base64 of the whole key file; the signature as minisign's .minisig text or base64 of it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ruvedoro::updater {

struct Verification {
  bool valid = false;
  std::string reason;  // why it is not valid
};

Verification verify_minisign(std::span<const unsigned char> data, std::string_view signature,
                             std::string_view publicKey);

}  // namespace ruvedoro::updater
