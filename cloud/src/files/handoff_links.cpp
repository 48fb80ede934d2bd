/*
 * Signs and checks expiring addresses for hand-off files. The constructor loads a 32-byte key from
 * its file; when the file is missing or of another size, it makes a random key and writes it
 * readable by the owner only. query signs the relative path with an expiry a day ahead using
 * HMAC-SHA256. opens recomputes that signature for the expiry it is given and compares the two in
 * constant time.
 */
#include "files/handoff_links.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

#include "core/crypto.h"

namespace pelor::files {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeyBytes = 32;

std::string readKey(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Any other length, including an empty or missing file, reads as no key. The constructor then
  // writes a new key, and addresses signed with the old one stop opening.
  return key.size() == kKeyBytes ? key : std::string();
}

// The value of `name` in a query of "a=1&b=2"; empty when absent.
std::string_view queryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    // The name must match whole: looking for "sig", the pair "sigx=1" is skipped because the byte
    // after the name must be '='. The first match wins.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
      return pair.substr(name.size() + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

}  // namespace

HandoffLinks::HandoffLinks(const fs::path& keyFile) : key_(readKey(keyFile)) {
  if (!key_.empty()) return;
  key_ = crypto::randomBytes(kKeyBytes);
  fs::create_directories(keyFile.parent_path());
  {
    std::ofstream out(keyFile, std::ios::binary | std::ios::trunc);
    out.write(key_.data(), static_cast<std::streamsize>(key_.size()));
    if (!out) throw std::runtime_error("cannot write " + keyFile.string());
  }
  fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write);
}

bool HandoffLinks::holds(std::string_view relative) {
  return relative.size() > kFolder.size() && relative.starts_with(kFolder) &&
         relative[kFolder.size()] == '/';
}

std::string HandoffLinks::signature(const std::string& relative, int64_t expires) const {
  return crypto::hmacSha256Hex(key_, relative + '\n' + std::to_string(expires));
}

std::string HandoffLinks::query(const std::string& relative, int64_t now) const {
  auto expires = now + kLifetimeMs;
  return "expires=" + std::to_string(expires) + "&sig=" + signature(relative, expires);
}

bool HandoffLinks::opens(const std::string& relative, std::string_view query, int64_t now) const {
  auto expiresText = queryValue(query, "expires");
  int64_t expires = 0;
  auto [end, error] =
      std::from_chars(expiresText.data(), expiresText.data() + expiresText.size(), expires);
  // This refuses a missing or non-numeric expiry, trailing bytes, a time already past, and one
  // more than a day ahead. At now=1000, only 1001 up to 1000+86400000 pass.
  if (error != std::errc() || end != expiresText.data() + expiresText.size() || expires <= now ||
      expires > now + kLifetimeMs)
    return false;
  // An absent "sig" reads as empty and cannot equal the hex signature.
  return crypto::equalConstantTime(queryValue(query, "sig"), signature(relative, expires));
}

}  // namespace pelor::files
