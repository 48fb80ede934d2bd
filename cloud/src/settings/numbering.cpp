#include "settings/numbering.h"

#include <chrono>
#include <cstdio>

#include "store/dialect.h"

namespace pelor::settings {
namespace {

int64_t bump(store::Connection& conn, const std::string& companyId, const std::string& kind,
             const std::string& key) {
  conn.execute(
      store::sql::insertIfAbsent("code_counter", {"company_id", "kind", "period_key", "last_seq"},
                                 {"company_id", "kind", "period_key"}),
      {companyId, kind, key, int64_t{0}});
  // The update locks the counter row until the caller's transaction ends.
  return conn
      .queryOne(store::sql::returning("UPDATE code_counter SET last_seq = last_seq + 1 "
                                      "WHERE company_id = ? AND kind = ? AND period_key = ?",
                                      {"last_seq"}),
                {companyId, kind, key})
      ->integer("last_seq");
}

std::string padded(int64_t n, int width) {
  auto digits = std::to_string(n);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace

std::string companyDay(int64_t nowMs) {
  using namespace std::chrono;
  auto local = sys_days(floor<days>(sys_time<milliseconds>(milliseconds(nowMs)) + hours(8)));
  year_month_day ymd(local);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string nextMasterCode(store::Connection& conn, const std::string& companyId,
                           const std::string& kind, const std::string& prefix,
                           const std::function<bool(const std::string&)>& taken) {
  for (;;) {
    auto code = prefix + padded(bump(conn, companyId, "code:" + kind, ""), 6);
    if (!taken(code)) return code;
  }
}

std::string nextOrdersNo(store::Connection& conn, const std::string& companyId,
                         const std::string& ordersType, const std::string& prefix, int64_t nowMs) {
  auto key = prefix + companyDay(nowMs);
  return key + padded(bump(conn, companyId, "orders:" + ordersType, key), 3);
}

}  // namespace pelor::settings
