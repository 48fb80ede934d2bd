// organization/role/*: roles and their permission codes. A save changes only the fields it
// sends (the permission dialog sends the codes alone, the role dialog the rest), codes outside
// the catalogue are refused, and deleting a role takes it off its members.
#include "admin/roles.h"

#include "actions/params.h"
#include "actions/records.h"
#include "admin/form_fields.h"
#include "admin/member_rights.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "services/services.h"
#include "store/dialect.h"

namespace pelor::admin {
namespace {

using actions::Call;
using nlohmann::json;

// Upper bound handed to textList when a save reads the role's permission codes.
constexpr std::size_t kMaxCodes = 1000;
const char* const kRoleColumns = "_id, name, state, permissions, doc, create_time";

// The answer always reports "disabled" as false. Stored permissions that are not a JSON array,
// including text that fails to parse (parsing without exceptions yields a discarded value), are
// answered as an empty list.
json roleJson(const store::Row& r) {
  auto out = actions::recordJson(r, {"_id", "name"}, {"state", "create_time"});
  out["disabled"] = false;
  auto codes = json::parse(r.text("permissions"), nullptr, false);
  out["permissions"] = codes.is_array() ? codes : json::array();
  return out;
}

// One WHERE clause and one parameter list serve both the count and the page query, so `total`
// counts every match regardless of paging. A "state" below 0 (the default is -1) means no state
// filter.
json listRoles(Call& call) {
  std::string where = " FROM role WHERE company_id = ?";
  store::Params params{call.member->companyId};
  auto keyword = actions::keywordField(call.data);
  if (!keyword.empty()) {
    store::sql::containsText(call.conn.dialect(), {"name"}, keyword).andInto(where, params);
  }
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0) {
    where += " AND state = ?";
    params.emplace_back(std::in_place_type<int64_t>, state);
  }
  auto page = actions::pagingOf(call.data);
  auto total = call.conn.queryOne("SELECT COUNT(*) AS n" + where, params)->integer("n");
  // The page size and offset are appended only after the count has run, since the count query has
  // no placeholders for them. Ordering by create_time and then _id keeps pages stable when roles
  // share a creation time.
  params.insert(params.end(), {page.pageSize, page.offset()});
  json rows = json::array();
  for (const auto& r : call.conn.query(std::string("SELECT ") + kRoleColumns + where +
                                           " ORDER BY create_time, _id LIMIT ? OFFSET ?",
                                       params))
    rows.push_back(roleJson(r));
  return actions::pageAnswer(std::move(rows), total);
}

// Scoped to the caller's company, so a role id from another company reads as missing.
std::optional<store::Row> findRole(Call& call, const std::string& id) {
  return call.conn.queryOne(
      std::string("SELECT ") + kRoleColumns + " FROM role WHERE company_id = ? AND _id = ?",
      {call.member->companyId, id});
}

json roleDetail(Call& call) {
  auto r = findRole(call, actions::textField(call.data, "id"));
  if (!r) throw err::refused("角色不存在");
  return roleJson(*r);
}

// Tolerates malformed stored text: a value that is not an array yields no codes, and non-string
// entries are skipped.
std::vector<std::string> storedCodes(const store::Row& r) {
  std::vector<std::string> codes;
  auto parsed = json::parse(r.text("permissions"), nullptr, false);
  if (parsed.is_array())
    for (const auto& c : parsed)
      if (c.is_string()) codes.push_back(c);
  return codes;
}

// Every code must pass isRoleCode before the whole list and the role's current codes go to
// requireGrantable with the caller's membership. The first unknown code refuses the save and is
// named in the message.
std::vector<std::string> permissionsOf(Call& call, const json& form,
                                       const std::vector<std::string>& before) {
  auto codes = textList(form, "permissions", kMaxCodes);
  for (const auto& code : codes)
    if (!isRoleCode(code)) throw err::refused("未知的权限代码: " + code);
  requireGrantable(*call.member, codes, before);
  return codes;
}

json saveRole(Call& call) {
  const auto& form = formOf(call.data);
  auto id = actions::textField(call.data, "id");
  std::optional<store::Row> stored;
  // An empty id creates a role. A non-empty id that matches no role of the company is refused
  // instead of creating one.
  if (!id.empty() && !(stored = findRole(call, id))) throw err::refused("角色不存在");
  // What the role holds now; a field the call leaves out stays as it is.
  std::string name = stored ? stored->text("name") : "";
  int64_t state = stored ? stored->integer("state") : 1;
  auto doc = stored ? actions::docOf(stored->text("doc")) : json{{"remark", ""}};
  auto before = stored ? storedCodes(*stored) : std::vector<std::string>{};
  auto codes = before;
  // A new role always reads a name, so a create without one fails boundedText's required check.
  if (!stored || form.contains("name"))
    name = boundedText(form, "name", 3, 10, "请输入角色名称", "长度在 3 - 10个字符");
  if (form.contains("remark"))
    doc["remark"] = boundedText(form, "remark", 0, 200, "", "备注最多200个字符");
  if (form.contains("state")) state = actions::switchField(form);
  if (form.contains("permissions")) codes = permissionsOf(call, form, before);
  auto now = call.services.clock.nowMs();
  // The update writes every column back, merging the unchanged stored values with the fields the
  // call sent.
  if (stored) {
    call.conn.execute(
        "UPDATE role SET name = ?, state = ?, permissions = ?, doc = ?, update_time = ? "
        "WHERE company_id = ? AND _id = ?",
        {name, state, json(codes).dump(), doc.dump(), now, call.member->companyId, id});
    return nullptr;
  }
  call.conn.execute(
      "INSERT INTO role (_id, company_id, name, state, permissions, doc, create_time, "
      "update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {newId(now), call.member->companyId, name, state, json(codes).dump(), doc.dump(), now, now});
  return nullptr;
}

// The role leaves every member holding it, so no member keeps an id that names nothing.
void takeOffMembers(Call& call, const std::string& roleId) {
  const auto& company = call.member->companyId;
  // The LIKE on the quoted id only narrows the candidates. The exact match happens after parsing,
  // so a row that merely contains the text elsewhere is rewritten unchanged. For example,
  // ["a","b"] without "a" becomes ["b"], and rows whose text is not an array are skipped.
  for (const auto& r : call.conn.query(
           "SELECT _id, role_ids FROM member WHERE company_id = ? AND role_ids LIKE ? ESCAPE '\\'",
           {company, store::sql::likeAnywhere("\"" + roleId + "\"")})) {
    auto ids = json::parse(r.text("role_ids"), nullptr, false);
    if (!ids.is_array()) continue;
    json kept = json::array();
    for (const auto& v : ids)
      if (v != roleId) kept.push_back(v);
    call.conn.execute("UPDATE member SET role_ids = ? WHERE company_id = ? AND _id = ?",
                      {kept.dump(), company, r.text("_id")});
  }
}

json removeRole(Call& call) {
  // Ids are handled in order, up to 200. A duplicate id is refused on its second pass, because the
  // first pass has already deleted the role.
  auto ids = textList(call.data, "ids", 200);
  if (ids.empty()) throw err::badParam("请选择角色");
  for (const auto& id : ids) {
    if (!findRole(call, id)) throw err::refused("角色不存在");
    takeOffMembers(call, id);
    call.conn.execute("DELETE FROM role WHERE company_id = ? AND _id = ?",
                      {call.member->companyId, id});
  }
  return nullptr;
}

}  // namespace

// A role counts as enabled only when its state is exactly 1.
std::unordered_map<std::string, RoleSummary> roleSummaries(store::Connection& conn,
                                                           const std::string& companyId) {
  std::unordered_map<std::string, RoleSummary> roles;
  for (const auto& r :
       conn.query("SELECT _id, name, state FROM role WHERE company_id = ?", {companyId}))
    roles[r.text("_id")] = {r.text("name"), r.integer("state") == 1};
  return roles;
}

// Listing is open to any member; detail, save and delete need an administrator. Reads run in read
// transactions and changes in write transactions.
void registerRoleActions(actions::ActionTable& table) {
  using actions::Tx;
  table.add("organization/role/list", actions::anyMember(), Tx::Read, listRoles);
  table.add("organization/role/detail", actions::adminOnly(), Tx::Read, roleDetail);
  table.add("organization/role/save", actions::adminOnly(), Tx::Write, saveRole);
  table.add("organization/role/delete", actions::adminOnly(), Tx::Write, removeRole);
}

}  // namespace pelor::admin
