/*
 * Answers platform calls without a network, deriving everything from the catalogue and this
 * server's address. A layout id joins a catalogue courier code and a shape suffix. layouts builds
 * these ids, while issue and templateText split them back with splitLayoutId, so an id is accepted
 * only when both halves are known. issue, cancel and refuse share mutex_. It guards the refusal
 * switch, the per-courier counters and the issued and cancelled lists that the accessors copy out
 * under the same lock.
 */
#include "courier/fake_platform.h"

#include "catalog/catalog.h"
#include "core/crypto.h"
#include "core/errors.h"

namespace pelor::courier {
namespace {

// Starting point of each courier's counter. issue pre-increments it, so a courier's first number
// ends in 1000000001.
constexpr int64_t kFirstNumber = 1'000'000'000;
constexpr int64_t kYearMs = 365LL * 24 * 3600 * 1000;

struct Shape {
  const char* suffix;
  const char* name;
};
constexpr Shape kShapes[] = {{"76130", "一联单76×130"}, {"100180", "二联单100×180"}};

// "zhongtong-76130" → the courier code and the shape, when both are known.
std::optional<std::pair<std::string, const Shape*>> splitLayoutId(const std::string& id) {
  // Splits at the last dash, so "a-b-76130" gives the code "a-b". The suffix must then equal a
  // shape's suffix exactly.
  auto dash = id.rfind('-');
  if (dash == std::string::npos) return std::nullopt;
  auto code = id.substr(0, dash);
  if (catalog::courier_name(code).empty()) return std::nullopt;
  for (const auto& shape : kShapes)
    if (id.compare(dash + 1, std::string::npos, shape.suffix) == 0)
      return std::make_pair(code, &shape);
  return std::nullopt;
}

// Two capital letters of the courier's code: "zhongtong" → "ZH".
std::string prefixOf(const std::string& cpCode) {
  std::string out;
  // Only ASCII lowercase letters are shifted to capitals, and other characters pass through. A
  // one-letter code gives a one-character prefix.
  for (char c : cpCode.substr(0, 2)) out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return out;
}

}  // namespace

std::vector<Layout> FakePlatform::layouts(const std::string&, const std::string& cpCode,
                                          const std::string& serverUrl) {
  auto name = catalog::courier_name(cpCode);
  if (name.empty()) throw err::refused("不支持该快递公司");
  std::vector<Layout> out;
  for (const auto& shape : kShapes) {
    auto id = cpCode + "-" + shape.suffix;
    // The template URL points at this server's dev route, which templateText answers for the same
    // id.
    out.push_back({id, name + shape.name, serverUrl + "/dev/courier/template/" + id});
  }
  return out;
}

Waybill FakePlatform::issue(const WaybillAsk& ask) {
  std::lock_guard lock(mutex_);
  // The empty-token check comes first, so an empty token is refused even while refusals are off.
  if (ask.token.empty() || refusal_ == Refusal::NoToken)
    throw err::refused("菜鸟授权Token无效或已过期，请重新授权");
  if (refusal_ == Refusal::NotSubscribed) throw err::refused("未开通该快递电子面单服务，请先订购");
  auto layout = splitLayoutId(ask.layout.id);
  // Refuses a layout of another courier, such as a zhongtong layout on a shentong ask.
  if (!layout || layout->first != ask.cpCode) throw err::refused("面单模板与快递公司不符");
  // operator[] creates a zero entry on first use, which becomes kFirstNumber. Numbers then rise by
  // one per issue: ZH1000000001, then ZH1000000002.
  auto& last = last_[ask.cpCode];
  if (last == 0) last = kFirstNumber;
  auto number = prefixOf(ask.cpCode) + std::to_string(++last);
  issued_.push_back(number);
  nlohmann::json data = {
      {"waybillCode", number},           {"cpCode", ask.cpCode},
      {"orderNo", ask.orderNo},          {"goodsName", ask.goodsName},
      {"sender", partyJson(ask.sender)}, {"recipient", partyJson(ask.recipient)}};
  return {ask.cpCode,
          number,
          {{"data", data}, {"templateURL", ask.layout.templateUrl}, {"signature", "stub"}}};
}

// Records any number, issued or not, and never refuses.
void FakePlatform::cancel(const std::string&, const std::string&, const std::string& waybillCode) {
  std::lock_guard lock(mutex_);
  cancelled_.push_back(waybillCode);
}

Grant FakePlatform::exchange(const std::string& accessCode, int64_t nowMs) {
  if (accessCode.empty() || accessCode == kDeniedCode)
    throw err::refused("授权码无效或已过期，请重新授权");
  // The token depends only on the access code, so the same code always yields the same token,
  // valid one year from nowMs.
  return {"fake-" + crypto::sha256Hex(accessCode).substr(0, 32), nowMs + kYearMs};
}

void FakePlatform::refuse(Refusal refusal) {
  std::lock_guard lock(mutex_);
  refusal_ = refusal;
}

std::optional<FakePlatform::Refusal> FakePlatform::refusalNamed(const std::string& name) {
  // An empty name counts as none.
  if (name.empty() || name == "none") return Refusal::None;
  if (name == "no-token") return Refusal::NoToken;
  if (name == "not-subscribed") return Refusal::NotSubscribed;
  return std::nullopt;
}

std::vector<std::string> FakePlatform::issued() const {
  std::lock_guard lock(mutex_);
  return issued_;
}

std::vector<std::string> FakePlatform::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

std::optional<std::string> FakePlatform::templateText(const std::string& layoutId) {
  auto layout = splitLayoutId(layoutId);
  if (!layout) return std::nullopt;
  // The template's single text element prints waybillCode from the data that issue returns.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layout id=\"" + layoutId + "\" name=\"" +
         layout->second->name + "\"><text value=\"<%=_data.waybillCode%>\"/></layout>\n";
}

}  // namespace pelor::courier
