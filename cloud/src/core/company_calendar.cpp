/*
 * Converts epoch milliseconds to company day numbers, and those to dates and yyyymm months,
 * through std::chrono's civil calendar with day 0 as 1970-01-01.
 */
#include "core/company_calendar.h"

#include <chrono>
#include <cstdio>

namespace pelor::calendar {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Division rounding toward minus infinity: moments before 1970 fall on the day before.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

year_month_day civil(int64_t day) { return year_month_day(sys_days(days(day))); }

}  // namespace

// Shifting by the zone before flooring moves 16:00 UTC on day 0 (57,600,000 ms) into day 1.
int64_t companyDay(int64_t ms) { return floorDiv(ms + kCompanyZoneMs, kDayMs); }

int64_t dayStartMs(int64_t day) { return day * kDayMs - kCompanyZoneMs; }

std::string dayText(int64_t day) {
  auto ymd = civil(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

int64_t monthOf(int64_t day) {
  auto ymd = civil(day);
  return int64_t{static_cast<int>(ymd.year())} * 100 + static_cast<unsigned>(ymd.month());
}

int64_t firstDayOf(int64_t month) {
  // floorDiv splits yyyymm into year and month: 202402 gives year 2024, month 2.
  year_month_day first{
      std::chrono::year(static_cast<int>(floorDiv(month, 100))),
      std::chrono::month(static_cast<unsigned>(month - floorDiv(month, 100) * 100)),
      std::chrono::day(1)};
  return sys_days(first).time_since_epoch().count();
}

// The day before the next month's first, so 202402 ends on 29 February 2024.
int64_t lastDayOf(int64_t month) { return firstDayOf(nextMonth(month)) - 1; }

// December jumps to January of the next year: 202412 + 89 = 202501.
int64_t nextMonth(int64_t month) { return month % 100 == 12 ? month + 89 : month + 1; }

}  // namespace pelor::calendar
