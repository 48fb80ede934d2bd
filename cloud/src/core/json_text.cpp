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

namespace {

// Reads one value of the form readDumpedMembers takes, from `at`; false on anything else.
class DumpedReader {
 public:
  explicit DumpedReader(std::string_view text) : text_(text) {}

  std::optional<std::vector<Member>> members() {
    std::vector<Member> out;
    auto ok = object([&](std::string_view key, std::size_t start) {
      out.push_back({key, text_.substr(start, at_ - start)});
    });
    if (!ok || at_ != text_.size()) return std::nullopt;
    return out;
  }

 private:
  static constexpr int kMaxDepth = 32;

  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool string(std::string_view& out) {
    if (!take('"')) return false;
    auto end = text_.find_first_of("\"\\", at_);
    if (end == std::string_view::npos || text_[end] != '"') return false;
    out = text_.substr(at_, end - at_);
    at_ = end + 1;
    return plain(out);
  }

  // Keys strictly ascending, as an object's members are kept and written.
  template <class Each>
  bool object(Each each) {
    if (!take('{') || ++depth_ > kMaxDepth) return false;
    std::string_view last;
    for (bool first = true; !take('}'); first = false) {
      std::string_view key;
      if ((!first && !take(',')) || !string(key) || (!first && key <= last) || !take(':'))
        return false;
      auto start = at_;
      if (!value()) return false;
      each(key, start);
      last = key;
    }
    --depth_;
    return true;
  }

  bool array() {
    if (!take('[') || ++depth_ > kMaxDepth) return false;
    for (bool first = true; !take(']'); first = false)
      if ((!first && !take(',')) || !value()) return false;
    --depth_;
    return true;
  }

  // dump() writes a whole number in the digits it was read from, unless it is "-0" or too long
  // to be read as one; a fraction or exponent it may write otherwise.
  bool number() {
    auto start = at_;
    take('-');
    auto digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    auto count = at_ - digits;
    if (count == 0 || count > 18 || (text_[digits] == '0' && (count > 1 || digits > start)))
      return false;
    return at_ == text_.size() || (text_[at_] != '.' && text_[at_] != 'e' && text_[at_] != 'E');
  }

  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  bool value() {
    if (at_ >= text_.size()) return false;
    std::string_view ignored;
    switch (text_[at_]) {
      case '"':
        return string(ignored);
      case '{':
        return object([](std::string_view, std::size_t) {});
      case '[':
        return array();
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

}  // namespace

std::optional<std::vector<Member>> readDumpedMembers(std::string_view text) {
  return DumpedReader(text).members();
}

}  // namespace pelor::json_text
