/*
 * Shared checks for money documents: who may void or approve one, and whether a member sees
 * records made by others. Validated readers turn request fields into stored forms: times in ms,
 * amounts in stored tenths, trimmed length-bounded text and voucher lists. Each reader returns the
 * checked value or throws, so callers can read fields in sequence and stop at the first bad one.
 */
#include "finance/money_docs.h"

#include "actions/params.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"

namespace pelor::finance {
namespace {

using nlohmann::json;
constexpr std::size_t kMaxVouchers = 3;
constexpr std::size_t kMaxVoucherLength = 1024;

}  // namespace

void requireVoidRight(const actions::Call& call, int64_t state, const std::string& makerUid,
                      const std::string& deleteCode) {
  const auto& m = *call.member;
  if (m.allRights()) return;
  // A maker may void their own document only at state 0. At state 1 they need one of the listed
  // rights like anyone else.
  if (state == 0 && makerUid == call.userId()) return;
  if (state <= 1 && m.holdsAny({deleteCode, "approve-orders-all", "delete-orders-all"})) return;
  // The message depends only on state. A member refused above state 1 gets the state message even
  // if they hold delete rights.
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
  // -1 as the default marks absence, so any negative time, given or defaulted, is refused with
  // `missing`.
  auto value = actions::dateField(data, key, -1);
  if (value < 0) throw err::badParam(missing);
  return value;
}

int64_t storedMoney(const json& data, const char* key) {
  auto value = data.value(key, json());
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return 0;
  auto tenths = money::fenToStored(value);
  if (!tenths) throw err::badParam(std::string("参数格式错误: ") + key);
  return *tenths;
}

std::string boundedText(const json& data, const char* key, std::size_t max, const char* label) {
  auto value = text::trim(actions::textField(data, key, actions::remarkOr(key), label));
  if (text::utf8Length(value) > max)
    throw err::badParam(std::string(label) + "最多" + std::to_string(max) + "个字符");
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
