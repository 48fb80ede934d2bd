#pragma once
// The periods statistics calls name, in company days (core/company_calendar.h), read and checked
// here, so every statistics action refuses the same bad ranges with the same words.
#include <cstdint>
#include <nlohmann/json.hpp>

namespace pelor::reports {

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
