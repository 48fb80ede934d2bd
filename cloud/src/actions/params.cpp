/*
 * Reads and checks the fields of a call's JSON data: text, flags, whole numbers in a range, enum
 * values, ids, moments, day ranges, lists and paging. present() treats a non-object, a missing key
 * and null alike, so each reader gives its fallback or empty answer for them, while a field of the
 * wrong kind is refused with a badParam error naming the key. Whole numbers come from JSON
 * integers or integer text through wholeNumber, which refuses values past int64. Day texts are
 * turned into ms through the company calendar.
 */
#include "actions/params.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>

#include "catalog/catalog.h"
#include "core/errors.h"
#include "core/text.h"

namespace pelor::actions {
namespace {

// Data that is not an object has no fields at all, so it yields fallbacks rather than an error.
const nlohmann::json* present(const nlohmann::json& data, const char* key) {
  if (!data.is_object()) return nullptr;
  auto it = data.find(key);
  if (it == data.end() || it->is_null()) return nullptr;
  return &*it;
}

BizError wrongType(const char* key) { return err::badParam(std::string("参数格式错误: ") + key); }

// A JSON integer or integer text as int64; empty for anything else, including integers past
// the signed range (which the JSON parser keeps unsigned: never read them as negative).
std::optional<int64_t> wholeNumber(const nlohmann::json& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (!v.is_string()) return std::nullopt;
  const auto& s = v.get_ref<const std::string&>();
  int64_t out = 0;
  // from_chars takes no leading '+' or spaces, so "+5" and " 5" are refused while "-5" reads as
  // -5.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return out;
}

// The whole number at `key`; empty when absent, null or "" (the caller's fallback applies);
// anything else that is not a whole number in the signed range is refused.
std::optional<int64_t> sentInteger(const nlohmann::json& data, const char* key) {
  auto v = present(data, key);
  if (!v) return std::nullopt;
  if (auto out = wholeNumber(*v)) return out;
  if (v->is_string() && v->get_ref<const std::string&>().empty()) return std::nullopt;
  throw wrongType(key);
}

}  // namespace

std::string textField(const nlohmann::json& data, const char* key, Text kind,
                      std::string_view label) {
  auto v = present(data, key);
  if (!v) return {};
  // A non-string or invalid UTF-8 is refused before any content check; Text::Any skips the
  // control-character check and Text::Lines runs it with multiline set.
  if (!v->is_string() || !text::validUtf8(v->get_ref<const std::string&>())) throw wrongType(key);
  const auto& value = v->get_ref<const std::string&>();
  // The error names the key unless the caller gives a label.
  if (kind != Text::Any) requirePlainText(value, label.empty() ? key : label, kind == Text::Lines);
  return value;
}

void requirePlainText(std::string_view value, std::string_view label, bool multiline) {
  if (text::hasControlCharacters(value, multiline))
    throw err::badParam(std::string(label) + "不能包含控制字符");
}

void requirePlainTexts(const nlohmann::json& value, std::string_view label, Text kind,
                       std::string_view keyLabel) {
  // Text::Any skips the whole tree; numbers, booleans and null pass at every depth.
  if (kind == Text::Any) return;
  if (value.is_string()) {
    requirePlainText(value.get_ref<const std::string&>(), label, kind == Text::Lines);
  } else if (value.is_array()) {
    for (const auto& item : value) requirePlainTexts(item, label, kind, keyLabel);
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      // Object keys are checked as well, named by keyLabel, or by label when none is given.
      requirePlainText(key, keyLabel.empty() ? label : keyLabel);
      requirePlainTexts(item, label, kind, keyLabel);
    }
  }
}

bool flagField(const nlohmann::json& data, const char* key) {
  auto v = present(data, key);
  if (!v) return false;
  // Only a JSON boolean counts: "true" or 1 is refused, not read as true.
  if (!v->is_boolean()) throw wrongType(key);
  return v->get<bool>();
}

int64_t integerField(const nlohmann::json& data, const char* key, int64_t fallback, int64_t min,
                     int64_t max) {
  auto out = sentInteger(data, key);
  if (!out) return fallback;
  // Out-of-range values are refused, not clamped; absent, null or "" gives the fallback without a
  // range check.
  if (*out < min || *out > max) throw err::badParam(std::string("参数超出范围: ") + key);
  return *out;
}

std::optional<int> enumValue(const nlohmann::json& v, const std::unordered_set<int64_t>& allowed) {
  auto n = wholeNumber(v);
  // Not whole, not in the set or outside int all give empty, so the cast below never loses bits.
  if (!n || !allowed.count(*n) || *n < std::numeric_limits<int>::min() ||
      *n > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(*n);
}

int enumField(const nlohmann::json& data, const char* key, int fallback,
              const std::unordered_set<int64_t>& allowed, const std::string& message) {
  auto v = present(data, key);
  if (!v || (v->is_string() && v->get_ref<const std::string&>().empty())) return fallback;
  if (auto value = enumValue(*v, allowed)) return *value;
  // A sent value equal to the fallback passes even when the set leaves it out: fallback 0 with
  // allowed {1, 2} turns "0" into 0 instead of an error.
  if (wholeNumber(*v) == fallback) return fallback;
  throw err::badParam(message);
}

int switchField(const nlohmann::json& data, const char* key, int fallback) {
  // The allowed values are the catalogue's ENABLE_STATUS enumeration.
  return enumField(data, key, fallback, catalog::enum_values("ENABLE_STATUS"),
                   std::string("参数格式错误: ") + key);
}

std::string keywordField(const nlohmann::json& data, const char* key) {
  auto keyword = text::trim(textField(data, key, Text::Any));
  // Trimmed first, then counted in UTF-8 characters, not bytes; Text::Any lets control characters
  // through.
  if (text::utf8Length(keyword) > kMaxKeywordChars) throw err::badParam("关键词过长");
  return keyword;
}

std::string idField(const nlohmann::json& data, const char* key) {
  auto id = textField(data, key);
  // The limit of 64 counts bytes, not characters.
  if (id.size() > 64) throw wrongType(key);
  return id;
}

int64_t dateField(const nlohmann::json& data, const char* key, int64_t fallback) {
  auto out = sentInteger(data, key);
  if (!out) return fallback;
  if (*out < 0 || *out > kLastDateMs) throw err::badParam(std::string("日期无效: ") + key);
  return *out;
}

nlohmann::json listField(const nlohmann::json& data, const char* key) {
  auto v = present(data, key);
  if (!v) return nlohmann::json::array();
  // The sent array comes back as a copy; its items are not checked.
  if (!v->is_array()) throw wrongType(key);
  return *v;
}

int64_t companyDayStart(const std::string& day) {
  int y = 0;
  unsigned m = 0, d = 0;
  char tail = 0;
  // Exactly three fields must be read: a trailing character fills tail and gives four, so
  // "yyyy-mm-ddX" is refused, while a one-digit month or day passes.
  if (std::sscanf(day.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3)
    throw err::badParam("参数格式错误: 日期");
  std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
  // ok() refuses month 13, or day 31 in a 30-day month.
  if (!ymd.ok()) throw err::badParam("参数格式错误: 日期");
  // The day count since the epoch goes to the company calendar, which answers that day's start in
  // ms.
  return calendar::dayStartMs(std::chrono::sys_days(ymd).time_since_epoch().count());
}

namespace {

// A day is text with dashes; anything else is a moment in ms, a number or numeric text.
std::optional<int64_t> rangeBound(const nlohmann::json& data, const char* key, bool end) {
  auto v = present(data, key);
  if (!v || (v->is_string() && v->get_ref<const std::string&>().empty())) return std::nullopt;
  // A number, or text without a dash, is a moment checked by dateField; negative text such as "-5"
  // has a dash, fails the day format and is refused.
  if (!v->is_string() || v->get_ref<const std::string&>().find('-') == std::string::npos)
    return dateField(data, key, 0);
  auto start = companyDayStart(textField(data, key));
  // An end bound is the day's last ms, start + kDayMs - 1, so an inclusive range covers the whole
  // day.
  return end ? start + calendar::kDayMs - 1 : start;
}

}  // namespace

std::optional<int64_t> rangeStartField(const nlohmann::json& data, const char* key) {
  return rangeBound(data, key, false);
}

std::optional<int64_t> rangeEndField(const nlohmann::json& data, const char* key) {
  return rangeBound(data, key, true);
}

Paging pagingOf(const nlohmann::json& data, int64_t defaultSize, int64_t maxSize) {
  Paging p;
  // What integerField accepts is then clamped: pageNo to 1..1'000'000 and pageSize to 1..maxSize,
  // e.g. pageSize 1000 with maxSize 100 gives 100.
  p.pageNo = std::clamp<int64_t>(integerField(data, "pageNo", 1), 1, 1'000'000);
  p.pageSize = std::clamp<int64_t>(integerField(data, "pageSize", defaultSize), 1, maxSize);
  return p;
}

}  // namespace pelor::actions
