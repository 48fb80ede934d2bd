/*
 * Serves embedded files: a request path is percent-decoded, made UTF-8 and trimmed of edge
 * slashes, then looked up in an open-addressing table with fallbacks ending at the root index
 * page. A found entry is Brotli-decompressed to exactly its recorded size and typed by key
 * extension, else by leading bytes.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <stdexcept>

namespace ruvedoro {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Malformed escapes ("%", "%zz") stay as written.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the '%'; e.g. "a%20b" decodes to "a b", while a
    // trailing "%4" is copied as is.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Length of the valid UTF-8 sequence at the start of `s`, or the length of the maximal invalid
// prefix as a negative number (each such prefix becomes one replacement character).
int utf8_sequence(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // The lead byte sets the length: a lead in C2..DF gives 2, while C0, C1 and continuation bytes
  // give -1.
  int length = lead >= 0xF0 && lead <= 0xF4  ? 4
               : lead >= 0xE0                ? 3
               : lead >= 0xC2 && lead < 0xE0 ? 2
                                             : 0;
  if (length == 0) return -1;
  unsigned char low = 0x80,
                high = 0xBF;  // bounds of the second byte excluding overlongs and surrogates
  // These four leads narrow the second byte's range, refusing overlong forms and surrogates; e.g.
  // after E0 the second byte must be at least A0.
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  for (int i = 1; i < length; ++i) {
    // A truncated or broken sequence reports how far it got: E2 82 at the end returns -2, so both
    // bytes become one replacement character.
    if (static_cast<std::size_t>(i) >= s.size()) return -i;
    unsigned char c = byte(i);
    bool ok = i == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
    if (!ok) return -i;
  }
  return length;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    int n = utf8_sequence(bytes);
    if (n > 0) {
      out.append(bytes.substr(0, n));
    } else {
      out.append(kReplacementCharacter);
      n = -n;
    }
    bytes.remove_prefix(n);
  }
  return out;
}

bool starts_with_bytes(std::span<const unsigned char> bytes, std::string_view magic) {
  if (bytes.size() < magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i)
    if (bytes[i] != static_cast<unsigned char>(magic[i])) return false;
  return true;
}

}  // namespace

const AssetEntry* AssetTable::find(std::string_view key) const {
  // With no slots, size() - 1 below would wrap.
  if (slots.empty()) return nullptr;
  const std::size_t mask = slots.size() - 1;
  // Linear probing; the mask assumes a power-of-two slot count. A slot holds an entry index plus
  // one, so 0 ends the search.
  for (std::size_t i = asset_key_hash(key) & mask;; i = (i + 1) & mask) {
    std::uint32_t slot = slots[i];
    if (slot == 0) return nullptr;
    const AssetEntry& entry = entries[slot - 1];
    if (entry.key == key) return &entry;
  }
}

std::string normalize_request_path(std::string_view path) {
  // One trailing slash goes before decoding; e.g. "/docs/" becomes "docs", and "/" becomes "" and
  // so "index.html".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = utf8_lossy(percent_decode(path));
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  return decoded.empty() ? "index.html" : decoded;
}

const AssetEntry* resolve_asset(const AssetTable& table, std::string_view request_path) {
  const std::string path = "/" + normalize_request_path(request_path);
  // E.g. "docs" tries "/docs", "/docs.html", then "/docs/index.html".
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
    if (const AssetEntry* entry = table.find(candidate)) return entry;
  }
  // Any unknown path gets the root page; this is null only if the table lacks /index.html.
  return table.find("/index.html");
}

std::vector<unsigned char> decompress_asset(const AssetTable& table, const AssetEntry& entry) {
  // entry.size is the uncompressed size; the decoder must produce exactly that, or
  // std::runtime_error names the damaged key.
  std::vector<unsigned char> bytes(entry.size);
  std::size_t decoded_size = bytes.size();
  auto compressed = table.compressed(entry);
  // An empty file still needs a (tiny) valid stream, so the output buffer may be empty.
  unsigned char empty_sink = 0;
  auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded_size,
                                        bytes.empty() ? &empty_sink : bytes.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.size)
    throw std::runtime_error("embedded file is damaged: " + std::string(entry.key));
  return bytes;
}

std::string_view asset_content_type(std::string_view key, std::span<const unsigned char> bytes) {
  struct ByExtension {
    std::string_view extension, type;
  };
  static constexpr ByExtension kByExtension[] = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".ico", "image/vnd.microsoft.icon"},
      {".json", "application/json"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  };
  // The extension decides first; only unlisted keys are sniffed.
  for (const auto& rule : kByExtension)
    if (key.ends_with(rule.extension)) return rule.type;

  struct ByContent {
    std::string_view magic, type;
  };
  // Checked in order; the TTF magic has an explicit length because its literal begins with a NUL.
  static constexpr ByContent kByContent[] = {
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"OTTO", "font/otf"},
      {std::string_view("\x00\x01\x00\x00", 4), "font/ttf"},
      {"wOFF", "font/woff"},
      {"wOF2", "font/woff2"},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "application/vnd.ms-excel"},
      {"PK\x03\x04", "application/zip"},
  };
  for (const auto& rule : kByContent)
    if (starts_with_bytes(bytes, rule.magic)) return rule.type;
  // WebP needs RIFF at offset 0 and WEBP at offset 8, so fewer than 12 bytes never match.
  if (starts_with_bytes(bytes, "RIFF") && bytes.size() >= 12 &&
      starts_with_bytes(bytes.subspan(8), "WEBP"))
    return "image/webp";
  return "application/octet-stream";
}

}  // namespace ruvedoro
