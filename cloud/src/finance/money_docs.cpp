#include "finance/money_docs.h"

#include <chrono>
#include <cstdio>

#include "actions/params.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"

namespace pelor::finance {
namespace {

using nlohmann::json;
constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kZoneMs = 8 * 3'600'000;  // company days are China Standard Time
constexpr std::size_t kMaxVouchers = 3;
constexpr std::size_t kMaxVoucherLength = 1024;

std::optional<int64_t> dayOrMs(const json& data, const char* key) {
  auto v = data.value(key, json());
  if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return std::nullopt;
  if (v.is_number()) return actions::dateField(data, key, 0);
  if (!v.is_string()) throw err::badParam(std::string("参数格式错误: ") + key);
  auto text = v.get<std::string>();
  int y = 0;
  unsigned m = 0, d = 0;
  if (std::sscanf(text.c_str(), "%4d-%2u-%2u", &y, &m, &d) == 3) {
    std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m),
                                    std::chrono::day(d)};
    if (!ymd.ok()) throw err::badParam(std::string("参数格式错误: ") + key);
    return std::chrono::sys_days(ymd).time_since_epoch().count() * kDayMs - kZoneMs;
  }
  return actions::dateField(data, key, 0);
}

bool isDayText(const json& data, const char* key) {
  auto v = data.value(key, json());
  return v.is_string() && v.get<std::string>().find('-') != std::string::npos;
}

}  // namespace

void requireVoidRight(const actions::Call& call, int64_t state, const std::string& makerUid,
                      const std::string& deleteCode) {
  const auto& m = *call.member;
  if (m.allRights()) return;
  if (state == 0 && makerUid == call.userId()) return;
  if (state <= 1 && m.holdsAny({deleteCode, "approve-orders-all", "delete-orders-all"})) return;
  throw BizError(403, state > 1 ? "当前单据状态不允许该操作" : "没有操作权限");
}

void requireApproveRight(const actions::Call& call, const std::string& approveCode) {
  if (!call.member->allRights() && !call.member->holdsAny({approveCode, "approve-orders-all"}))
    throw err::forbidden();
}

bool seesAll(const actions::Call& call) {
  return call.member->allRights() || call.member->holdsAny({"query-orders-all"});
}

int64_t msField(const json& data, const char* key, const char* missing) {
  auto value = actions::dateField(data, key, -1);
  if (value < 0) throw err::badParam(missing);
  return value;
}

std::optional<int64_t> rangeStart(const json& data, const char* key) { return dayOrMs(data, key); }

std::optional<int64_t> rangeEnd(const json& data, const char* key) {
  auto end = dayOrMs(data, key);
  if (end && isDayText(data, key)) return *end + kDayMs - 1;
  return end;
}

int64_t storedMoney(const json& data, const char* key) {
  auto value = data.value(key, json());
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return 0;
  auto tenths = money::fenToStored(value);
  if (!tenths) throw err::badParam(std::string("参数格式错误: ") + key);
  return *tenths;
}

std::string boundedText(const json& data, const char* key, std::size_t max, const char* label) {
  auto value = text::trim(actions::textField(data, key));
  if (text::utf8Length(value) > max)
    throw err::badParam(std::string(label) + "最多" + std::to_string(max) + "个字符");
  actions::requirePlainText(value, label, std::string_view(key) == "remark");
  return value;
}

json vouchersOf(const json& data) {
  auto list = actions::listField(data, "vouchers");
  if (list.size() > kMaxVouchers) throw err::badParam("凭证最多上传3张");
  for (const auto& v : list)
    if (!v.is_string() || v.get<std::string>().size() > kMaxVoucherLength ||
        !text::validUtf8(v.get<std::string>()))
      throw err::badParam("参数格式错误: vouchers");
  return list;
}

}  // namespace pelor::finance
