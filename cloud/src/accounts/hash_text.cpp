/*
 * Writes and reads the Argon2 hash text piece by piece, with libsodium's unpadded original base64.
 * parseHashText accepts only version 19 and one lane, with a salt of 8..64 bytes and a digest of
 * 4..64 bytes. formatHashText always writes v=19 and p=1, so its output parses back whenever the
 * salt and digest fall within those bounds. Reader consumes the text piece by piece, so parsing
 * stops at the first piece that does not match.
 */
#include "accounts/hash_text.h"

#include <sodium.h>

#include <charconv>

namespace pelor::accounts {
namespace {

constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
constexpr std::uint32_t kVersion = 19;
// What Argon2 accepts at the low end; above, room to spare over the 16 and 32 bytes written.
constexpr std::size_t kMinSalt = 8, kMinDigest = 4, kMaxBytes = 64;

std::string base64(const std::string& bytes) {
  // The length counts the terminating NUL: 16 salt bytes give 22 characters plus the NUL, and 32
  // digest bytes give 43 plus the NUL.
  std::string out(sodium_base64_encoded_len(bytes.size(), kBase64), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), kBase64);
  out.pop_back();  // the terminating NUL
  return out;
}

// A cursor over the text: each step consumes its piece or fails.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool literal(std::string_view piece) {
    if (!rest_.starts_with(piece)) return false;
    rest_.remove_prefix(piece.size());
    return true;
  }

  bool number(std::uint32_t& out) {
    // from_chars takes only digits, with no sign or spaces; a value past 2^32 - 1 reports out of
    // range and fails.
    auto [end, ec] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), out);
    if (ec != std::errc() || end == rest_.data()) return false;
    rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
    return true;
  }

  // Base64 up to the next '$' (or the end), decoded into `out` of `min`..kMaxBytes bytes.
  bool bytes(std::string& out, std::size_t min) {
    // With no further '$', find yields npos and the piece runs to the end, so the digest, which
    // ends the text, needs no terminator.
    auto text = rest_.substr(0, rest_.find('$'));
    unsigned char raw[kMaxBytes];
    std::size_t length = 0;
    const char* end = nullptr;
    // Decoding fails when the piece decodes to more than 64 bytes, when it stops before the
    // piece's end, or when fewer than `min` bytes come out.
    if (sodium_base642bin(raw, sizeof raw, text.data(), text.size(), nullptr, &length, &end,
                          kBase64) != 0 ||
        end != text.data() + text.size() || length < min)
      return false;
    out.assign(reinterpret_cast<const char*>(raw), length);
    rest_.remove_prefix(text.size());
    return true;
  }

  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

std::string formatHashText(const HashText& hash) {
  return std::string(hash.type == Argon2Type::Id ? "$argon2id" : "$argon2i") +
         "$v=" + std::to_string(kVersion) + "$m=" + std::to_string(hash.memoryKiB) +
         ",t=" + std::to_string(hash.passes) + ",p=1$" + base64(hash.salt) + "$" +
         base64(hash.digest);
}

std::optional<HashText> parseHashText(std::string_view text) {
  HashText hash;
  Reader in(text);
  // "$argon2i$" is not a prefix of "$argon2id$" because the 'd' sits where its '$' would be, so at
  // most one branch matches.
  if (in.literal("$argon2id$"))
    hash.type = Argon2Type::Id;
  else if (in.literal("$argon2i$"))
    hash.type = Argon2Type::I;
  else
    return std::nullopt;
  std::uint32_t version = 0, lanes = 0;
  // The && chain stops at the first failed piece; the version and the lane count are only checked
  // against 19 and 1, never kept.
  bool ok = in.literal("v=") && in.number(version) && version == kVersion && in.literal("$m=") &&
            in.number(hash.memoryKiB) && in.literal(",t=") && in.number(hash.passes) &&
            in.literal(",p=") && in.number(lanes) && lanes == 1 && in.literal("$") &&
            in.bytes(hash.salt, kMinSalt) && in.literal("$") && in.bytes(hash.digest, kMinDigest) &&
            in.done();
  if (!ok) return std::nullopt;
  return hash;
}

}  // namespace pelor::accounts
