#include "reports/company_days.h"

#include <chrono>
#include <cstdio>

#include "actions/params.h"
#include "core/errors.h"

namespace pelor::reports {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

year_month_day civil(int64_t day) { return year_month_day(sys_days(days(day))); }

int64_t dayOf(const year_month_day& ymd) { return sys_days(ymd).time_since_epoch().count(); }

// The company day of one bound of a period, or nothing when absent or empty.
std::optional<int64_t> boundOf(const nlohmann::json& data, const char* key) {
  auto ms = actions::rangeStartField(data, key);
  if (!ms) return std::nullopt;
  return companyDay(*ms);
}

}  // namespace

int64_t companyDay(int64_t ms) { return floorDiv(ms + actions::kCompanyZoneMs, actions::kDayMs); }

std::string dayText(int64_t day) {
  auto ymd = civil(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

int64_t monthOf(int64_t day) {
  auto ymd = civil(day);
  return static_cast<int>(ymd.year()) * 100 + static_cast<unsigned>(ymd.month());
}

int64_t firstDayOf(int64_t month) {
  return dayOf(year_month_day(std::chrono::year(static_cast<int>(month / 100)),
                              std::chrono::month(static_cast<unsigned>(month % 100)),
                              std::chrono::day(1)));
}

int64_t nextMonth(int64_t month) { return month % 100 == 12 ? month + 89 : month + 1; }

int64_t lastDayOf(int64_t month) { return firstDayOf(nextMonth(month)) - 1; }

DayRange requestedDays(const nlohmann::json& data, int64_t nowMs) {
  auto last = boundOf(data, "endDay").value_or(companyDay(nowMs));
  auto first = boundOf(data, "startDay").value_or(last - 89);
  if (first > last) throw err::refused("开始日期不能晚于结束日期");
  if (last - first >= kMaxRangeDays) throw err::refused("统计时间范围不能超过3年");
  return {first, last};
}

}  // namespace pelor::reports
