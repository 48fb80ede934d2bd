#include "company/company_context.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "core/errors.h"
#include "core/json_text.h"

namespace pelor::company {
namespace {

const char* const kAdminRoleId = "manager-admin";
const std::vector<std::string> kAllPriceCodes = {"price", "bid-price", "min-price", "market-price",
                                                 "cost-price"};

// Role and member lists are read on every call: the plain form our own writes produce is read
// in one pass; anything else goes through the full parser.
std::vector<std::string> stringList(const std::string& jsonText) {
  if (auto plain = json_text::readPlainTextList(jsonText)) return std::move(*plain);
  auto parsed = nlohmann::json::parse(jsonText, nullptr, false);
  std::vector<std::string> out;
  if (!parsed.is_array()) return out;
  for (const auto& v : parsed)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// Resolved permission sets by the text of what they are made of (the member's own rights and
// each enabled role's codes, as stored): members whose roles and rights read alike share one,
// and a change to any role or right reads differently, so a set found here is never stale.
class ResolvedSets {
 public:
  template <typename Build>
  HeldCodes get(const std::string& key, Build build) {
    {
      std::shared_lock lock(mutex_);
      if (auto hit = sets_.find(key); hit != sets_.end()) return HeldCodes(hit->second);
    }
    auto set = std::make_shared<const catalog::PermissionSet>(build());
    std::unique_lock lock(mutex_);
    if (sets_.size() >= kMaxSets) sets_.clear();  // bounded: few distinct sets in practice
    sets_.emplace(key, set);
    return HeldCodes(std::move(set));
  }

 private:
  static constexpr std::size_t kMaxSets = 4096;
  std::shared_mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const catalog::PermissionSet>> sets_;
};

ResolvedSets& resolvedSets() {
  static ResolvedSets sets;
  return sets;
}

// `roleTexts`: the stored code lists of the member's enabled roles.
HeldCodes permissionsOf(const std::vector<std::string>& roleTexts, const std::string& memberCodes) {
  std::string key = memberCodes;
  for (const auto& text : roleTexts) (key += '\x1e') += text;
  return resolvedSets().get(key, [&] {
    std::vector<std::string> codes;
    for (const auto& text : roleTexts) {
      auto held = stringList(text);
      codes.insert(codes.end(), std::make_move_iterator(held.begin()),
                   std::make_move_iterator(held.end()));
    }
    return resolvePermissions(codes, stringList(memberCodes));
  });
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
  catalog::PermissionSet set;
  set.reserve(roleCodes.size() + memberCodes.size() + kAllPriceCodes.size());
  set.insert(roleCodes.begin(), roleCodes.end());
  set.insert(memberCodes.begin(), memberCodes.end());
  if (set.erase("all-price")) set.insert(kAllPriceCodes.begin(), kAllPriceCodes.end());
  return set;
}

std::string roleOf(bool isCreator, const std::vector<std::string>& roleIds) {
  if (isCreator) return "creator";
  if (std::find(roleIds.begin(), roleIds.end(), kAdminRoleId) != roleIds.end()) return "admin";
  return "user";
}

// One statement reads the membership with its company and the codes of its enabled roles (one
// row per role, the membership alone without any): the context is read on every call. The
// role join only narrows; each role's id is checked exactly against the member's list.
store::Statement contextStatement(const store::Statement& user, const std::string& companyId) {
  store::Params params{companyId};
  params.insert(params.end(), user.params.begin(), user.params.end());
  return {
      "SELECT m._id, m.name, m.state, m.user_state, m.platforms, m.role_ids, m.permissions, "
      "c.name AS company_name, c.creator_uid, c.doc, r._id AS role_id, "
      "r.permissions AS role_codes "
      "FROM member m JOIN company c ON c._id = m.company_id "
      "LEFT JOIN role r ON r.company_id = m.company_id AND r.state = 1 AND "
      "m.role_ids LIKE '%\"' || r._id || '\"%' "
      "WHERE m.company_id = ? AND m.user_id = " +
          user.sql + " AND m.deleted = 0 ORDER BY r._id",
      std::move(params)};
}

MemberContext contextOf(const store::Rows& rows, const std::string& userId,
                        const std::string& companyId) {
  if (rows.empty()) throw err::notMember();
  const auto& row = rows.front();
  if (row.integer("state") != 1 || row.integer("user_state") != 1) throw err::notMember();
  auto platforms = stringList(row.text("platforms"));
  if (std::find(platforms.begin(), platforms.end(), "pc") == platforms.end()) throw err::notInApp();

  MemberContext ctx;
  ctx.companyId = companyId;
  ctx.companyName = row.text("company_name");
  ctx.companyDoc = nlohmann::json::parse(row.text("doc"), nullptr, false);
  ctx.memberId = row.text("_id");
  ctx.memberName = row.text("name");
  ctx.roleIds = stringList(row.text("role_ids"));
  ctx.role = roleOf(row.text("creator_uid") == userId, ctx.roleIds);
  std::vector<std::string> roleTexts;
  for (const auto& r : rows)
    if (std::find(ctx.roleIds.begin(), ctx.roleIds.end(), r.text("role_id")) != ctx.roleIds.end())
      roleTexts.push_back(r.text("role_codes"));
  ctx.permissions = permissionsOf(roleTexts, row.text("permissions"));
  return ctx;
}

MemberContext loadContext(store::Connection& conn, const std::string& userId,
                          const std::string& companyId) {
  auto statement = contextStatement({"?", {userId}}, companyId);
  return contextOf(conn.query(statement.sql, statement.params), userId, companyId);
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
