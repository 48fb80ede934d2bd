#include "company/company_context.h"

#include <algorithm>

#include "core/errors.h"

namespace pelor::company {
namespace {

const char* const kAdminRoleId = "manager-admin";
const std::vector<std::string> kAllPriceCodes = {"price", "bid-price", "min-price", "market-price",
                                                 "cost-price"};

std::vector<std::string> stringList(const std::string& jsonText) {
  auto parsed = nlohmann::json::parse(jsonText, nullptr, false);
  std::vector<std::string> out;
  if (!parsed.is_array()) return out;
  for (const auto& v : parsed)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// One statement for all of the member's roles: a member may hold many.
std::vector<std::string> roleCodes(store::Connection& conn, const std::string& companyId,
                                   const std::vector<std::string>& roleIds) {
  std::vector<std::string> codes;
  if (roleIds.empty()) return codes;
  std::string sql = "SELECT permissions FROM role WHERE company_id = ? AND state = 1 AND _id IN (";
  store::Params params{companyId};
  for (const auto& roleId : roleIds) {
    sql += params.size() == 1 ? "?" : ", ?";
    params.push_back(roleId);
  }
  for (const auto& row : conn.query(sql + ")", params)) {
    auto held = stringList(row.text("permissions"));
    codes.insert(codes.end(), held.begin(), held.end());
  }
  return codes;
}

}  // namespace

bool MemberContext::holdsAny(const std::vector<std::string>& codes) const {
  if (allRights()) return true;
  return std::any_of(codes.begin(), codes.end(),
                     [&](const std::string& code) { return permissions.count(code) > 0; });
}

nlohmann::json MemberContext::profileJson() const {
  nlohmann::json out = companyDoc.is_object() ? companyDoc : nlohmann::json::object();
  out["_id"] = companyId;
  out["name"] = companyName;
  return out;
}

nlohmann::json MemberContext::toJson() const {
  auto out = profileJson();
  std::vector<std::string> codes(permissions.begin(), permissions.end());
  std::sort(codes.begin(), codes.end());
  out["role"] = role;
  out["role_ids"] = roleIds;
  out["permissions"] = codes;
  out["member_id"] = memberId;
  out["member_name"] = memberName;
  return out;
}

catalog::PermissionSet resolvePermissions(const std::vector<std::string>& roleCodes,
                                          const std::vector<std::string>& memberCodes) {
  catalog::PermissionSet set(roleCodes.begin(), roleCodes.end());
  set.insert(memberCodes.begin(), memberCodes.end());
  if (set.erase("all-price")) set.insert(kAllPriceCodes.begin(), kAllPriceCodes.end());
  return set;
}

std::string roleOf(bool isCreator, const std::vector<std::string>& roleIds) {
  if (isCreator) return "creator";
  if (std::find(roleIds.begin(), roleIds.end(), kAdminRoleId) != roleIds.end()) return "admin";
  return "user";
}

MemberContext loadContext(store::Connection& conn, const std::string& userId,
                          const std::string& companyId) {
  auto row = conn.queryOne(
      "SELECT m._id, m.name, m.state, m.user_state, m.platforms, m.role_ids, m.permissions, "
      "c.name AS company_name, c.creator_uid, c.doc "
      "FROM member m JOIN company c ON c._id = m.company_id "
      "WHERE m.company_id = ? AND m.user_id = ? AND m.deleted = 0",
      {companyId, userId});
  if (!row || row->integer("state") != 1 || row->integer("user_state") != 1) throw err::notMember();
  auto platforms = stringList(row->text("platforms"));
  if (std::find(platforms.begin(), platforms.end(), "pc") == platforms.end()) throw err::notInApp();

  MemberContext ctx;
  ctx.companyId = companyId;
  ctx.companyName = row->text("company_name");
  ctx.companyDoc = nlohmann::json::parse(row->text("doc"), nullptr, false);
  ctx.memberId = row->text("_id");
  ctx.memberName = row->text("name");
  ctx.roleIds = stringList(row->text("role_ids"));
  ctx.role = roleOf(row->text("creator_uid") == userId, ctx.roleIds);
  ctx.permissions = resolvePermissions(roleCodes(conn, companyId, ctx.roleIds),
                                       stringList(row->text("permissions")));
  return ctx;
}

std::vector<std::string> companiesOf(store::Connection& conn, const std::string& userId) {
  std::vector<std::string> ids;
  for (const auto& row :
       conn.query("SELECT company_id FROM member WHERE user_id = ? AND deleted = 0 AND state = 1 "
                  "AND user_state = 1 ORDER BY create_time, _id",
                  {userId}))
    ids.push_back(row.text("company_id"));
  return ids;
}

}  // namespace pelor::company
