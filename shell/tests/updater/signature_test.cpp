/*
 * Checks verify_minisign against vectors made with minisign, one row per case with the data,
 * signature text, key text and expected verdict. Keys and signatures must be accepted as whole
 * files, as a bare key line and as base64 of the files, and every rejection must carry a non-empty
 * reason.
 */
#include "signature.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <vector>

#include "test_files.h"

namespace ruvedoro::updater {
namespace {

using test_files::read_vector;

std::vector<unsigned char> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The encoded length counts the terminating NUL that sodium_bin2base64 writes, so the last
// character is dropped to leave only the base64 text.
std::string base64(const std::string& text) {
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// The key's second line, between the first and second newline; with no second newline find returns
// npos and the rest of the text is taken.
std::string key_line(const std::string& keyFile) {
  auto start = keyFile.find('\n') + 1;
  return keyFile.substr(start, keyFile.find('\n', start) - start);
}

TEST(Signature, GoodTamperedAndForeign) {
  const auto package = bytes(read_vector("package.bin"));
  const auto signature = read_vector("package.bin.minisig");
  const auto key = read_vector("test.pub");
  auto tampered = package;
  // Flips the lowest bit of the fourth byte, a one-bit change.
  tampered[3] ^= 1;
  std::string alteredComment = signature;
  // Turns "test release" into "best release", changing the trusted comment while leaving both
  // signature lines unchanged; verification must still fail.
  alteredComment.replace(alteredComment.find("test release"), 4, "best");

  struct Case {
    const char* name;
    std::vector<unsigned char> data;
    std::string signature, key;
    bool valid;
  };
  const Case table[] = {
      {"prehashed", package, signature, key, true},
      {"legacy", package, read_vector("package.bin.legacy.minisig"), key, true},
      {"key line only", package, signature, key_line(key), true},
      {"base64 of the files", package, base64(signature), base64(key), true},
      {"tampered package", tampered, signature, key, false},
      {"empty package", {}, signature, key, false},
      {"other key", package, signature, read_vector("other.pub"), false},
      {"altered trusted comment", package, alteredComment, key, false},
      {"garbage signature", package, "untrusted comment: x\nAAAA\n", key, false},
      {"no key", package, signature, "", false},
  };
  for (const auto& row : table) {
    auto result = verify_minisign(row.data, row.signature, row.key);
    EXPECT_EQ(result.valid, row.valid) << row.name << ": " << result.reason;
    if (!row.valid) {
      EXPECT_FALSE(result.reason.empty()) << row.name;
    }
  }
}

}  // namespace
}  // namespace ruvedoro::updater
