#include "documents/unit_list.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace pelor::documents {
namespace {

using nlohmann::json;

// What a byte inside a JSON string means to the scan.
enum StringByte : unsigned char { kPlain, kQuote, kBackslash, kControl };
constexpr auto kStringBytes = [] {
  std::array<StringByte, 256> bytes{};
  for (int c = 0; c < 0x20; ++c) bytes[c] = kControl;
  bytes['"'] = kQuote;
  bytes['\\'] = kBackslash;
  return bytes;
}();

// Where a JSON object's top-level "unit_list" value stands in its text, found by one pass that
// checks the text as strictly as nlohmann's parser does. It answers only for text it checked
// completely; whatever it leaves to the parser (a \u escape, an exponent that might overflow, a
// top level that is not an object, any fault) makes it answer nothing.
class UnitListScan {
 public:
  struct Span {
    bool present = false;
    std::string_view value;
  };

  static std::optional<Span> of(std::string_view text) {
    UnitListScan scan(text);
    if (!scan.document()) return std::nullopt;
    return scan.span_;
  }

 private:
  enum class Next { Value, Key, After };

  explicit UnitListScan(std::string_view text) : at_(text.data()), end_(at_ + text.size()) {}

  bool document() {
    space();
    if (!is('{')) return false;
    for (auto next = Next::Value;;) {
      switch (next) {
        case Next::Value:
          if (!value(next)) return false;
          break;
        case Next::Key:
          if (!key()) return false;
          next = Next::Value;
          break;
        case Next::After:
          if (open_.empty()) {
            space();
            return at_ == end_;
          }
          if (!after(next)) return false;
          break;
      }
    }
  }

  // A value: a scalar, or the opening of a container (its first key or value comes next).
  bool value(Next& next) {
    space();
    if (!is('{') && !is('[')) {
      next = Next::After;
      return scalar();
    }
    open_.push_back(*at_++);
    space();
    if (is(closer())) {
      ++at_;
      open_.pop_back();
      next = Next::After;
    } else {
      next = open_.back() == '{' ? Next::Key : Next::Value;
    }
    return true;
  }

  bool key() {
    space();
    std::string_view name;
    if (!is('"') || !string(name)) return false;
    space();
    if (!is(':')) return false;
    ++at_;
    space();
    // Compared as written: a key with an escape in it is another key (\u ones never get here).
    if (open_.size() == 1) {
      listNext_ = name == "unit_list";
      listStart_ = at_;
    }
    return true;
  }

  // After a value: a member of the top object ends here, then a comma or the container's end.
  bool after(Next& next) {
    if (open_.size() == 1 && listNext_) {
      span_ = {true, std::string_view(listStart_, at_ - listStart_)};
      listNext_ = false;
    }
    space();
    if (is(',')) {
      ++at_;
      next = open_.back() == '{' ? Next::Key : Next::Value;
      return true;
    }
    if (!is(closer())) return false;
    ++at_;
    open_.pop_back();
    next = Next::After;
    return true;
  }

  bool scalar() {
    if (is('"')) {
      std::string_view content;
      return string(content);
    }
    if (is('-') || digit()) return number();
    for (std::string_view word : {"true", "false", "null"})
      if (std::string_view(at_, std::min<std::size_t>(word.size(), end_ - at_)) == word) {
        at_ += word.size();
        return true;
      }
    return false;
  }

  bool string(std::string_view& content) {
    const char* start = ++at_;
    unsigned char bits = 0;  // every byte OR-ed: the high bit tells of multi-byte characters
    for (;; ++at_) {
      while (at_ != end_ && kStringBytes[static_cast<unsigned char>(*at_)] == kPlain)
        bits |= static_cast<unsigned char>(*at_++);
      if (at_ == end_) return false;
      switch (kStringBytes[static_cast<unsigned char>(*at_)]) {
        case kQuote:
          content = std::string_view(start, at_ - start);
          ++at_;
          return bits < 0x80 || text::validUtf8(content);
        case kBackslash:
          // A \u escape may be half of a surrogate pair, which the parser checks.
          if (++at_ == end_ || std::string_view(R"("\/bfnrt)").find(*at_) == std::string_view::npos)
            return false;
          break;
        default:
          return false;
      }
    }
  }

  bool number() {
    const char* start = at_;
    if (is('-')) ++at_;
    if (is('0')) {
      ++at_;
    } else if (digit()) {
      while (digit()) ++at_;
    } else {
      return false;
    }
    if (is('.')) {
      ++at_;
      if (!digit()) return false;
      while (digit()) ++at_;
    }
    // The parser refuses a number that overflows a double: without an exponent, 300 characters
    // never do.
    return !is('e') && !is('E') && at_ - start <= 300;
  }

  void space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }
  bool is(char c) const { return at_ != end_ && *at_ == c; }
  bool digit() const { return at_ != end_ && *at_ >= '0' && *at_ <= '9'; }
  char closer() const { return open_.back() == '{' ? '}' : ']'; }

  const char* at_;
  const char* end_;
  std::vector<char> open_;  // '{' or '[' per open container
  bool listNext_ = false;   // the top object's current member is its "unit_list"
  const char* listStart_ = nullptr;
  Span span_;
};

// The same answer through nlohmann's SAX parser, for the text the scan leaves to it: the list is
// built alone while the rest of the doc is only lexed.
class SaxUnitList : public json::json_sax_t {
 public:
  static json read(const std::string& doc) {
    SaxUnitList reader;
    if (!json::sax_parse(doc, &reader) || !reader.found_) return json::array();
    return std::move(reader.list_);
  }

  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override { return put(std::move(v)); }
  bool binary(binary_t&) override { return true; }  // JSON text has none
  bool start_object(std::size_t) override { return start(json::object()); }
  bool start_array(std::size_t) override { return start(json::array()); }
  bool end_object() override { return end(); }
  bool end_array() override { return end(); }
  bool key(string_t& k) override {
    if (open_.size() == 1)
      listNext_ = k == "unit_list";
    else
      key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception&) override {
    return false;
  }

 private:
  // Stores a value read inside the list, or the list itself; nullptr when it is not kept.
  json* place(json v) {
    json* into = open_.empty() ? nullptr : open_.back();
    if (into && into->is_object()) return &((*into)[key_] = std::move(v));
    if (into) {
      into->push_back(std::move(v));
      return &into->back();
    }
    if (open_.size() != 1 || !listNext_) return nullptr;
    found_ = true;
    return &(list_ = std::move(v));
  }
  bool put(json v) {
    place(std::move(v));
    return true;
  }
  bool start(json container) {
    open_.push_back(open_.empty() ? nullptr : place(std::move(container)));
    return true;
  }
  bool end() {
    open_.pop_back();
    return true;
  }

  std::vector<json*> open_;  // per open container of the doc: where it is kept, or nullptr
  std::string key_;          // the key of the next value inside the list
  bool listNext_ = false;    // the doc's next value is its "unit_list"
  bool found_ = false;
  json list_;
};

}  // namespace

const json& UnitListReader::read(const std::string& doc) {
  static const json none = json::array();
  auto span = UnitListScan::of(doc);
  if (!span) return other_ = SaxUnitList::read(doc);
  if (!span->present) return none;
  if (auto it = byText_.find(span->value); it != byText_.end()) return it->second;
  return byText_.emplace(span->value, json::parse(span->value)).first->second;
}

}  // namespace pelor::documents
