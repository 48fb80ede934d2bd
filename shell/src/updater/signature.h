// Verification of minisign signatures (Ed25519, pure or BLAKE2b-prehashed) with libsodium.
//
// The public key may be given as minisign's key file text, as its base64 key line alone, or as
// base64 of the whole key file; the signature as minisign's .minisig text or base64 of it.
#pragma once

#include <memory>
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

// The same check for a package that arrives in pieces: a prehashed signature is checked against
// a hash kept while the pieces arrive; a legacy one needs the whole package at the end.
class PackageVerifier {
 public:
  PackageVerifier(std::string_view signature, std::string_view publicKey);
  ~PackageVerifier();
  PackageVerifier(const PackageVerifier&) = delete;
  PackageVerifier& operator=(const PackageVerifier&) = delete;

  void update(std::span<const unsigned char> piece);
  bool needs_whole() const;
  // `whole` is read only when needs_whole().
  Verification finish(std::span<const unsigned char> whole);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ruvedoro::updater
