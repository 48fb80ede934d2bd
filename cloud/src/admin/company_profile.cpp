// company/getCompany and saveCompany: the company's name and profile as printing and the
// layout show them. The name keeps the bounds registration allows and more (2 to 32).
#include "actions/params.h"
#include "admin/admin_actions.h"
#include "admin/form_fields.h"
#include "catalog/catalog.h"
#include "company/company_store.h"
#include "core/errors.h"
#include "core/text.h"
#include "services/services.h"

namespace pelor::admin {
namespace {

using actions::Call;
using nlohmann::json;

// The stored doc is copied, then the typed columns are laid over it. Absent keys are filled in so
// the page always gets trade and each text key.
json getCompany(Call& call) {
  auto profile = company::profileOf(call.conn, call.member->companyId);
  // A company without a profile row is refused rather than answered empty.
  if (!profile) throw err::refused("企业不存在");
  json out = profile->doc;
  out["_id"] = call.member->companyId;
  out["name"] = profile->name;
  out["create_time"] = profile->createTime;
  // A doc without trade answers 10.
  if (!out.contains("trade")) out["trade"] = 10;
  for (const char* key : {"contact", "telephone", "address", "logoUrl", "admin_name"})
    if (!out.contains(key)) out[key] = "";
  return out;
}

// An http(s) address without spaces or control characters, or "" to clear the logo.
std::string logoUrlOf(const json& data) {
  // The value is trimmed first, so a value of spaces alone clears the logo.
  auto url = text::trim(actions::textField(data, "logoUrl"));
  if (url.empty()) return url;
  bool web = url.starts_with("https://") || url.starts_with("http://");
  if (!web || url.size() > 1024 || text::hasControlCharacters(url) ||
      url.find_first_of(" \"'<>\\") != std::string::npos)
    throw err::badParam("商户LOGO地址无效");
  return url;
}

json saveCompany(Call& call) {
  const auto& data = call.data;
  auto profile = company::profileOf(call.conn, call.member->companyId);
  if (!profile) throw err::refused("企业不存在");
  // The doc is the stored one, so keys this action does not set keep their stored values.
  profile->name = boundedText(data, "name", 2, 32, "请填写完整的商户名称", "长度在 2 到 32 个字符");
  // A fallback of 0 turns an absent trade into 0, which is refused just below with the same
  // message a value outside INDUSTRY_TYPES gets.
  auto trade = actions::enumField(data, "trade", 0, catalog::enum_values("INDUSTRY_TYPES"),
                                  "请选择所属行业");
  if (trade == 0) throw err::badParam("请选择所属行业");
  auto& doc = profile->doc;
  doc["trade"] = trade;
  // Contact, telephone and address get a lower bound of 0, and admin_name a bound of 1 with its
  // own empty-value message.
  doc["contact"] = boundedText(data, "contact", 0, 32, "", "联系人最多32个字符");
  doc["telephone"] = boundedText(data, "telephone", 0, 32, "", "联系电话最多32个字符");
  doc["address"] = boundedText(data, "address", 0, 300, "", "联系地址最多300个字符");
  doc["admin_name"] =
      boundedText(data, "admin_name", 1, 32, "请填写管理员姓名", "管理员姓名最多32个字符");
  doc["logoUrl"] = logoUrlOf(data);
  company::saveProfile(call.conn, call.member->companyId, *profile, call.services.clock.nowMs());
  return nullptr;
}

}  // namespace

void registerCompanyActions(actions::ActionTable& table) {
  using actions::Tx;
  // Any member may read the profile; only administrators may save it.
  table.add("company/getCompany", actions::anyMember(), Tx::Read, getCompany);
  table.add("company/saveCompany", actions::adminOnly(), Tx::Write, saveCompany);
}

}  // namespace pelor::admin
