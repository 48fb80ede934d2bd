#include "core/json_text.h"

#include <algorithm>
#include <charconv>

#include "core/money.h"
#include "core/text.h"

namespace pelor::json_text {

namespace {
// Bytes that dump() writes escaped; everything else of valid UTF-8 goes through as it is.
// Text of ASCII alone (most ids, codes and numbers) is valid UTF-8 without decoding it.
// One pass without branches on each byte: most texts are short ids and names read in bulk.
bool plain(std::string_view text) {
  bool escaped = false;
  unsigned char bits = 0;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    escaped |= (byte < 0x20) | (c == '"') | (c == '\\');
    bits |= byte;
  }
  if (escaped) return false;
  return bits < 0x80 || text::validUtf8(text);
}

void dumped(std::string& out, const nlohmann::json& value) {
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

// Strings, whole numbers and the objects and arrays made of them are written here; the rest
// (floating point, escaped text) as dump() writes it.
void appendValue(std::string& out, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::string:
      return appendString(out, value.get_ref<const std::string&>());
    case Type::number_integer:
      return appendInteger(out, value.get<int64_t>());
    case Type::object:
      out += '{';
      for (const auto& [key, member] : value.items()) {
        appendKey(out, key);
        appendValue(out, member);
      }
      out += '}';
      return;
    case Type::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        appendValue(out, element);
      }
      out += ']';
      return;
    }
    default:
      return dumped(out, value);
  }
}

void appendString(std::string& out, std::string_view text) {
  if (!plain(text)) return dumped(out, std::string(text));
  auto at = out.size();
  out.resize(at + text.size() + 2);
  out[at] = '"';
  text.copy(out.data() + at + 1, text.size());
  out.back() = '"';
}

void appendInteger(std::string& out, int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void appendScaled(std::string& out, int64_t scaled, int decimals) {
  int64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  if (scaled % unit == 0) return appendInteger(out, scaled / unit);
  // Up to 15 significant digits a double keeps every decimal, so the shortest text of the
  // nearest double is the decimal itself; beyond that the serialiser decides.
  uint64_t magnitude = scaled < 0 ? uint64_t(0) - static_cast<uint64_t>(scaled) : scaled;
  if (magnitude >= 1'000'000'000'000'000) return appendValue(out, money::toJson(scaled, decimals));
  if (scaled < 0) out += '-';
  appendInteger(out, static_cast<int64_t>(magnitude / unit));
  out += '.';
  // The fraction with its leading zeros, without its trailing ones.
  char digits[8];
  auto fraction = magnitude % unit;
  for (int i = decimals - 1; i >= 0; --i, fraction /= 10) digits[i] = char('0' + fraction % 10);
  int length = decimals;
  while (digits[length - 1] == '0') --length;
  out.append(digits, static_cast<std::size_t>(length));
}

void appendKey(std::string& out, std::string_view key) {
  if (!out.empty() && out.back() != '{') out += ',';
  appendString(out, key);
  out += ':';
}

std::optional<std::vector<std::string>> readPlainTextList(std::string_view text) {
  std::size_t at = 0;
  auto skipSpace = [&] {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\n' || text[at] == '\t' || text[at] == '\r'))
      ++at;
  };
  auto take = [&](char c) {
    skipSpace();
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  };
  auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20; };
  if (!take('[')) return std::nullopt;
  std::vector<std::string> out;
  if (!take(']')) {
    do {
      if (!take('"')) return std::nullopt;
      auto end = text.find_first_of("\"\\", at);
      if (end == std::string_view::npos || text[end] != '"') return std::nullopt;
      auto item = text.substr(at, end - at);
      if (std::any_of(item.begin(), item.end(), control)) return std::nullopt;
      out.emplace_back(item);
      at = end + 1;
    } while (take(','));
    if (!take(']')) return std::nullopt;
  }
  skipSpace();
  if (at != text.size()) return std::nullopt;
  return out;
}

}  // namespace pelor::json_text
