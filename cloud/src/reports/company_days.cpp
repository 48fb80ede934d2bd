#include "reports/company_days.h"

#include "actions/params.h"
#include "core/company_calendar.h"
#include "core/errors.h"

namespace pelor::reports {
namespace {

// The company day of one bound of a period, or nothing when absent or empty.
std::optional<int64_t> boundOf(const nlohmann::json& data, const char* key) {
  auto ms = actions::rangeStartField(data, key);
  if (!ms) return std::nullopt;
  return calendar::companyDay(*ms);
}

}  // namespace

DayRange requestedDays(const nlohmann::json& data, int64_t nowMs) {
  auto last = boundOf(data, "endDay").value_or(calendar::companyDay(nowMs));
  auto first = boundOf(data, "startDay").value_or(last - 89);
  if (first > last) throw err::refused("开始日期不能晚于结束日期");
  if (last - first >= kMaxRangeDays) throw err::refused("统计时间范围不能超过3年");
  return {first, last};
}

}  // namespace pelor::reports
