#pragma once
// Reading fields of a call's `data`: a wrong type is a business error, never a crash.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/company_calendar.h"

namespace pelor::actions {

// How a text field may be held, declared where it is read. What a call sends is kept for others
// to read, or compared with what is kept, so every text is plain unless its reader says
// otherwise: no control characters, no marks that reorder or hide displayed text.
enum class Text {
  Line,   // names, numbers, ids: one line
  Lines,  // remarks typed on several lines: line breaks and tabs pass too
  Any,    // never kept nor shown as sent (search keywords, passwords): any valid UTF-8
};
// The text at `key`, "" when absent or null; a non-text value or broken UTF-8 is refused, and
// so is a text that `kind` does not allow: "<label>不能包含控制字符" (`label` defaults to `key`).
std::string textField(const nlohmann::json& data, const char* key, Text kind = Text::Line,
                      std::string_view label = {});
// A whitelist's rule by the field's name: its remark is typed on several lines.
inline Text remarkOr(std::string_view key, Text otherwise = Text::Line) {
  return key == "remark" ? Text::Lines : otherwise;
}
// Names and remarks, kept for others to read: refused "<label>不能包含控制字符" when they hold
// control characters or marks that reorder displayed text. A remark (`multiline`) may hold
// line breaks and tabs.
void requirePlainText(std::string_view value, std::string_view label, bool multiline = false);
// The same for every text of a value kept as the page sent it, by default to the rule of
// remarks (what a whitelist keeps verbatim); its object keys on one line, under `keyLabel`
// (default `label`).
void requirePlainTexts(const nlohmann::json& value, std::string_view label, Text kind = Text::Lines,
                       std::string_view keyLabel = {});
// The flag at `key`, false when absent; accepts booleans only.
bool flagField(const nlohmann::json& data, const char* key);
// The whole number at `key`, `fallback` when absent, null or ""; numeric text is accepted
// (query strings carry numbers as text), anything else is refused, and so is a number outside
// [min, max] (the field's range).
int64_t integerField(const nlohmann::json& data, const char* key, int64_t fallback,
                     int64_t min = std::numeric_limits<int64_t>::min(),
                     int64_t max = std::numeric_limits<int64_t>::max());
// A value of a small enumeration: a whole number, or its text, among `allowed`. The 64-bit
// number sent is checked before it is narrowed, so 2^32 + 9 is never taken for 9; empty for
// anything else.
std::optional<int> enumValue(const nlohmann::json& v, const std::unordered_set<int64_t>& allowed);
// The enumeration value at `key`: `fallback` when absent, null, "" or the fallback itself;
// anything else that enumValue does not take is refused with `message`.
int enumField(const nlohmann::json& data, const char* key, int fallback,
              const std::unordered_set<int64_t>& allowed, const std::string& message);
// A record's switch at `key` (ENABLE_STATUS: 1 正常, 0 禁用), `fallback` when absent; anything
// else is refused "参数格式错误: <key>".
int switchField(const nlohmann::json& data, const char* key = "state", int fallback = 1);
// The search text at `key`, trimmed. Longer than kMaxKeywordChars characters it is refused
// "关键词过长": every list takes its keyword through here, so none reaches the database as a
// pattern longer than it matches.
std::string keywordField(const nlohmann::json& data, const char* key = "keyword");
inline constexpr std::size_t kMaxKeywordChars = 50;
// An id at `key` ("" when absent): text of at most 64 bytes, else refused.
std::string idField(const nlohmann::json& data, const char* key);
// A business date in ms at `key` (`fallback` when absent): from 1970 to the end of year 9999;
// anything else is refused "日期无效".
int64_t dateField(const nlohmann::json& data, const char* key, int64_t fallback);
inline constexpr int64_t kLastDateMs = 253'402'300'799'999;  // 9999-12-31 23:59:59.999 UTC
// The list at `key`, empty when absent or null; a non-list is refused.
nlohmann::json listField(const nlohmann::json& data, const char* key);

// "YYYY-MM-DD" → the first ms of that day in company time; anything else is refused.
int64_t companyDayStart(const std::string& day);

// A bound of a date range as pages send it: a moment in ms (a number or numeric text, checked
// as dateField does), taken as it is (both ends inclusive), or a "YYYY-MM-DD" company day, from
// its first ms (start) or to its last (end). Absent, null or "" → none; anything else is refused.
std::optional<int64_t> rangeStartField(const nlohmann::json& data, const char* key);
std::optional<int64_t> rangeEndField(const nlohmann::json& data, const char* key);

struct Paging {
  int64_t pageNo = 1;
  int64_t pageSize = 10;
  int64_t offset() const { return (pageNo - 1) * pageSize; }
};
// `pageNo` ≥ 1 and `pageSize` in 1..maxSize (larger sizes are cut, not refused).
Paging pagingOf(const nlohmann::json& data, int64_t defaultSize = 10, int64_t maxSize = 200);

}  // namespace pelor::actions
