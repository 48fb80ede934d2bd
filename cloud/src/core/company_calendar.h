#pragma once
// Company days and months. Company time is China Standard Time; a day is a whole number of days
// since 1970-01-01 there, a month is yyyymm. The statistics count by days and months and the
// arrears report keeps its totals by month.
#include <cstdint>
#include <string>

namespace pelor::calendar {

inline constexpr int64_t kDayMs = 86'400'000;
// Company time is ahead of UTC by this much.
inline constexpr int64_t kCompanyZoneMs = 8 * 3'600'000;

// The company day a moment (ms since the epoch) falls in, and the first ms of a day.
int64_t companyDay(int64_t ms);
int64_t dayStartMs(int64_t day);
// "YYYY-MM-DD" of a company day.
std::string dayText(int64_t day);
// yyyymm of a company day; the first and last day of a month; the month after.
int64_t monthOf(int64_t day);
int64_t firstDayOf(int64_t month);
int64_t lastDayOf(int64_t month);
int64_t nextMonth(int64_t month);

}  // namespace pelor::calendar
