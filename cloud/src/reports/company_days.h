#pragma once
// Company days and months as the statistics count them: a day is a whole number of days since
// 1970-01-01 in company time, a month is yyyymm. Periods a request names are read and checked
// here, so every statistics action refuses the same bad ranges with the same words.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace pelor::reports {

// The company day a moment (ms since the epoch) falls in.
int64_t companyDay(int64_t ms);
// "YYYY-MM-DD" of a company day.
std::string dayText(int64_t day);
// yyyymm of a company day, and the first and last day of a month.
int64_t monthOf(int64_t day);
int64_t firstDayOf(int64_t month);
int64_t lastDayOf(int64_t month);
int64_t nextMonth(int64_t month);

// Whole company days, both ends included.
struct DayRange {
  int64_t first = 0, last = 0;
  bool operator==(const DayRange&) const = default;
};

// The longest period a statistics call may span.
inline constexpr int64_t kMaxRangeDays = 3 * 366;

// `startDay` and `endDay` of a call: a "YYYY-MM-DD" day or a moment in ms (number or numeric
// text). A missing end is today, a missing start 89 days before the end. A start after the end
// or a period longer than kMaxRangeDays is refused with a message the page shows.
DayRange requestedDays(const nlohmann::json& data, int64_t nowMs);

}  // namespace pelor::reports
