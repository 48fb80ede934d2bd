#include "actions/params.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "core/errors.h"
#include "core/text.h"

namespace pelor::actions {
namespace {

const nlohmann::json* present(const nlohmann::json& data, const char* key) {
  if (!data.is_object()) return nullptr;
  auto it = data.find(key);
  if (it == data.end() || it->is_null()) return nullptr;
  return &*it;
}

BizError wrongType(const char* key) { return err::badParam(std::string("参数格式错误: ") + key); }

}  // namespace

std::string textField(const nlohmann::json& data, const char* key) {
  auto v = present(data, key);
  if (!v) return {};
  if (!v->is_string() || !text::validUtf8(v->get_ref<const std::string&>())) throw wrongType(key);
  return v->get<std::string>();
}

bool flagField(const nlohmann::json& data, const char* key) {
  auto v = present(data, key);
  if (!v) return false;
  if (!v->is_boolean()) throw wrongType(key);
  return v->get<bool>();
}

int64_t integerField(const nlohmann::json& data, const char* key, int64_t fallback) {
  auto v = present(data, key);
  if (!v) return fallback;
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    if (s.empty()) return fallback;
    int64_t out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec == std::errc() && end == s.data() + s.size()) return out;
  }
  throw wrongType(key);
}

nlohmann::json listField(const nlohmann::json& data, const char* key) {
  auto v = present(data, key);
  if (!v) return nlohmann::json::array();
  if (!v->is_array()) throw wrongType(key);
  return *v;
}

int64_t companyDayStart(const std::string& day) {
  int y = 0;
  unsigned m = 0, d = 0;
  char tail = 0;
  if (std::sscanf(day.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3)
    throw err::badParam("参数格式错误: 日期");
  std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
  if (!ymd.ok()) throw err::badParam("参数格式错误: 日期");
  return std::chrono::sys_days(ymd).time_since_epoch().count() * kDayMs - kCompanyZoneMs;
}

Paging pagingOf(const nlohmann::json& data, int64_t defaultSize, int64_t maxSize) {
  Paging p;
  p.pageNo = std::clamp<int64_t>(integerField(data, "pageNo", 1), 1, 1'000'000);
  p.pageSize = std::clamp<int64_t>(integerField(data, "pageSize", defaultSize), 1, maxSize);
  return p;
}

}  // namespace pelor::actions
