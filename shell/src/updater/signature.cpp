/*
 * Parses minisign public keys and signatures from several text forms and checks their Ed25519
 * signatures with libsodium. parse_public_key and parse_signature recursively unwrap base64 or
 * comment-prefixed text until they reach the binary lines, which start with a two-byte algorithm
 * tag and an eight-byte key id. PackageVerifier resolves the key and the signature once in its
 * constructor and keeps the outcome in State::early. It feeds pieces into a BLAKE2b hash only for
 * prehashed signatures. finish checks the signature over the data or the digest, then the global
 * signature over the signature plus the trusted comment.
 */
#include "signature.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace ruvedoro::updater {

namespace {

constexpr std::size_t kKeyIdSize = 8;

struct PublicKey {
  std::array<unsigned char, kKeyIdSize> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
  bool prehashed = false;
  std::array<unsigned char, kKeyIdSize> keyId{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trustedComment;
  std::array<unsigned char, crypto_sign_BYTES> globalSignature{};
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// Base64 always decodes to fewer bytes than its text, so an output the size of the input is
// enough; it is then cut to the decoded length. Only the ends are trimmed, so whitespace inside
// the text makes decoding fail.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  text = trim(text);
  std::vector<unsigned char> out(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// Each line is trimmed and blank lines are dropped, so callers index only non-empty lines.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = trim(text.substr(0, end));
    if (!line.empty()) out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string as_text(const std::vector<unsigned char>& bytes) {
  return {bytes.begin(), bytes.end()};
}

std::optional<PublicKey> parse_public_key(std::string_view text) {
  text = trim(text);
  // In minisign's key file text, the second non-empty line holds the base64 key.
  if (text.starts_with("untrusted comment:")) {
    auto all = lines(text);
    return all.size() >= 2 ? parse_public_key(all[1]) : std::nullopt;
  }
  auto bytes = base64_decode(text);
  if (!bytes) return std::nullopt;
  // A raw key is 42 bytes: the "Ed" tag, the 8-byte id and the 32-byte Ed25519 key.
  if (bytes->size() == 2 + kKeyIdSize + crypto_sign_PUBLICKEYBYTES && (*bytes)[0] == 'E' &&
      (*bytes)[1] == 'd') {
    PublicKey key;
    std::copy_n(bytes->begin() + 2, kKeyIdSize, key.id.begin());
    std::copy_n(bytes->begin() + 2 + kKeyIdSize, key.key.size(), key.key.begin());
    return key;
  }
  // Base64 of a whole key file decodes to comment text, which is parsed again as key file text.
  const std::string decoded = as_text(*bytes);
  return decoded.starts_with("untrusted comment:") ? parse_public_key(decoded) : std::nullopt;
}

std::optional<Signature> parse_signature(std::string_view text) {
  text = trim(text);
  // Text without a leading comment must be base64 of a complete .minisig text.
  if (!text.starts_with("untrusted comment:")) {
    auto bytes = base64_decode(text);
    if (!bytes || !as_text(*bytes).starts_with("untrusted comment:")) return std::nullopt;
    return parse_signature(as_text(*bytes));
  }
  auto all = lines(text);
  constexpr std::string_view kTrusted = "trusted comment: ";
  // Four non-empty lines are expected: the untrusted comment, the signature, the trusted comment
  // and the global signature.
  if (all.size() < 4 || !all[2].starts_with(kTrusted)) return std::nullopt;
  auto body = base64_decode(all[1]);
  auto global = base64_decode(all[3]);
  // The signature line decodes to 74 bytes: a two-byte tag starting with 'E', the 8-byte key id
  // and the 64-byte signature.
  if (!body || body->size() != 2 + kKeyIdSize + crypto_sign_BYTES || !global ||
      global->size() != crypto_sign_BYTES || (*body)[0] != 'E')
    return std::nullopt;
  Signature sig;
  // The second tag byte 'D' marks a BLAKE2b-prehashed signature and 'd' a pure one; any other
  // value is rejected.
  if ((*body)[1] == 'D')
    sig.prehashed = true;
  else if ((*body)[1] != 'd')
    return std::nullopt;
  std::copy_n(body->begin() + 2, kKeyIdSize, sig.keyId.begin());
  std::copy_n(body->begin() + 2 + kKeyIdSize, crypto_sign_BYTES, sig.signature.begin());
  // Only the text after the prefix is kept, because the global signature covers exactly these
  // bytes.
  sig.trustedComment = std::string(all[2].substr(kTrusted.size()));
  std::copy(global->begin(), global->end(), sig.globalSignature.begin());
  return sig;
}

bool verify(std::span<const unsigned char> signature, std::span<const unsigned char> message,
            const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.key.data()) == 0;
}

}  // namespace

struct PackageVerifier::State {
  std::optional<PublicKey> key;
  std::optional<Signature> signature;
  Verification early;  // a failure known before any byte arrives
  crypto_generichash_state hash{};
};

PackageVerifier::PackageVerifier(std::string_view signatureText, std::string_view publicKeyText)
    : state_(std::make_unique<State>()) {
  auto& s = *state_;
  // If this fails, early stays invalid and the hash is never initialised. update and finish do not
  // touch the hash while early is invalid.
  if (sodium_init() < 0) {
    s.early = {false, "the signature library failed to start"};
    return;
  }
  s.key = parse_public_key(publicKeyText);
  s.signature = parse_signature(signatureText);
  // The order of these checks decides which reason is reported when several are true.
  if (!s.key)
    s.early = {false, "the configured public key is malformed"};
  else if (!s.signature)
    s.early = {false, "the signature is malformed"};
  else if (s.signature->keyId != s.key->id)
    s.early = {false, "the signature was made with another key"};
  else
    s.early = {true, {}};
  // The 64-byte BLAKE2b digest is the message that prehashed signatures sign.
  crypto_generichash_init(&s.hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

PackageVerifier::~PackageVerifier() = default;

// early.valid is tested first, so signature is only dereferenced when it was parsed.
bool PackageVerifier::needs_whole() const {
  return state_->early.valid && !state_->signature->prehashed;
}

// Pieces are ignored for pure signatures and after a failed setup; only the prehashed path needs
// them.
void PackageVerifier::update(std::span<const unsigned char> piece) {
  if (state_->early.valid && state_->signature->prehashed)
    crypto_generichash_update(&state_->hash, piece.data(), piece.size());
}

Verification PackageVerifier::finish(std::span<const unsigned char> whole) {
  auto& s = *state_;
  // A setup failure is returned before the key or signature is used.
  if (!s.early.valid) return s.early;
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  std::span<const unsigned char> message = whole;
  if (s.signature->prehashed) {
    crypto_generichash_final(&s.hash, digest.data(), digest.size());
    message = digest;
  }
  if (!verify(s.signature->signature, message, *s.key))
    return {false, "the signature does not match the package"};

  // The trusted comment is signed together with the signature itself.
  std::vector<unsigned char> global(s.signature->signature.begin(), s.signature->signature.end());
  // The global message is the 64 signature bytes followed directly by the comment bytes.
  global.insert(global.end(), s.signature->trustedComment.begin(),
                s.signature->trustedComment.end());
  if (!verify(s.signature->globalSignature, global, *s.key))
    return {false, "the signature's comment was altered"};
  return {true, {}};
}

Verification verify_minisign(std::span<const unsigned char> data, std::string_view signatureText,
                             std::string_view publicKeyText) {
  // The one buffer serves both as the single piece and as the whole package, so either signature
  // kind is covered.
  PackageVerifier verifier(signatureText, publicKeyText);
  verifier.update(data);
  return verifier.finish(data);
}

}  // namespace ruvedoro::updater
