#include "core/json_text.h"

#include <algorithm>
#include <charconv>

#include "core/text.h"

namespace pelor::json_text {

namespace {
// Bytes that dump() writes escaped; everything else of valid UTF-8 goes through as it is.
bool plain(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
  });
}
}  // namespace

void appendValue(std::string& out, const nlohmann::json& value) {
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void appendString(std::string& out, std::string_view text) {
  if (!plain(text) || !text::validUtf8(text)) return appendValue(out, std::string(text));
  out += '"';
  out += text;
  out += '"';
}

void appendInteger(std::string& out, int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void appendKey(std::string& out, std::string_view key) {
  if (!out.empty() && out.back() != '{') out += ',';
  appendString(out, key);
  out += ':';
}

}  // namespace pelor::json_text
