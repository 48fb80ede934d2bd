// organization/member/list, detail, save and delete. Department and role names are rebuilt
// from their ids on every read, so a rename or a deleted role never leaves a stale name; the
// creator's and the caller's own memberships are marked `disabled` (not deletable).
#include "admin/members.h"

#include <algorithm>

#include "accounts/sms_service.h"
#include "actions/params.h"
#include "actions/records.h"
#include "admin/departments.h"
#include "admin/form_fields.h"
#include "admin/member_rights.h"
#include "admin/roles.h"
#include "company/company_store.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "services/services.h"
#include "stock/warehouses.h"
#include "store/dialect.h"

namespace pelor::admin {
namespace {

using actions::Call;
using nlohmann::json;

// These are the default rights for a new member whose form has no "permissions" key.
const std::vector<std::string> kNewMemberRights = {"all-price", "all-wh"};

// The LEFT JOIN keeps members without a login; their username comes back empty.
const char* const kMemberColumns =
    "m._id, m.user_id, m.name, m.mobile, m.state, m.user_state, m.platforms, m.role_ids, "
    "m.permissions, m.dept_ids, m.doc, m.create_time, u.username";
// The clause ends open, so callers append "AND ..." filters and keep the company parameter first.
const char* const kFrom =
    " FROM member m LEFT JOIN user_account u ON u._id = m.user_id WHERE m.company_id = ? AND "
    "m.deleted = 0";

// Lenient parsing: invalid JSON gives [], and non-string items are dropped.
json textArray(const std::string& stored) {
  auto parsed = json::parse(stored, nullptr, false);
  json out = json::array();
  if (parsed.is_array())
    for (const auto& v : parsed)
      if (v.is_string()) out.push_back(v);
  return out;
}

// Expects strings only. It is fed textArray output, which guarantees that.
std::vector<std::string> strings(const json& array) {
  std::vector<std::string> out;
  for (const auto& v : array) out.push_back(v);
  return out;
}

// What the list and the detail answer about one member; the names come from the maps.
struct Lookup {
  std::unordered_map<std::string, std::string> departments;
  std::unordered_map<std::string, RoleSummary> roles;
  std::string creatorUid;
  std::string callerUid;
};

Lookup lookupOf(Call& call) {
  const auto& company = call.member->companyId;
  return {departmentNames(call.conn, company), roleSummaries(call.conn, company),
          company::creatorOf(call.conn, company), call.userId()};
}

// The stored doc is the base, and the columns then overwrite their keys. Ids missing from the maps
// are skipped, so dept_names and role_names can be shorter than their id lists.
json memberJson(const store::Row& r, const Lookup& lookup) {
  auto out = actions::docOf(r.text("doc"));
  auto userId = r.text("user_id");
  out["_id"] = r.text("_id");
  out["name"] = r.text("name");
  out["telephone"] = r.text("mobile");
  out["mobile"] = r.text("mobile");
  out["state"] = r.integer("state");
  out["create_time"] = r.integer("create_time");
  out["permissions"] = textArray(r.text("permissions"));
  out["dept_ids"] = textArray(r.text("dept_ids"));
  out["role_ids"] = textArray(r.text("role_ids"));
  json deptNames = json::array(), roleNames = json::array();
  for (const auto& id : out["dept_ids"])
    if (auto d = lookup.departments.find(id); d != lookup.departments.end())
      deptNames.push_back(d->second);
  for (const auto& id : out["role_ids"]) {
    if (id == kAdminRoleId) roleNames.push_back("管理员");
    if (auto role = lookup.roles.find(id); role != lookup.roles.end())
      roleNames.push_back(role->second.name);
  }
  out["dept_names"] = std::move(deptNames);
  out["role_names"] = std::move(roleNames);
  out["user_id"] = userId;
  out["user_name"] = r.text("username");
  out["user_state"] = userId.empty() ? 0 : r.integer("user_state");
  out["platforms"] = textArray(r.text("platforms"));
  // A login without a stored origin is reported as "bind", the same default loginOrigin uses. With
  // no login the origin is removed.
  if (!userId.empty() && !out.contains("user_origin")) out["user_origin"] = "bind";
  if (userId.empty()) out.erase("user_origin");
  for (const char* key : {"work_no", "position", "remark"})
    if (!out.contains(key)) out[key] = "";
  if (!out.contains("gender")) out["gender"] = 1;
  // Marks the creator's and the caller's own memberships. An unbound member is never marked.
  out["disabled"] = !userId.empty() && (userId == lookup.creatorUid || userId == lookup.callerUid);
  return out;
}

// What any member's picker shows: nobody else's contact details, rights or login. Those are for
// the member page, the administrators'.
json pickerJson(const store::Row& r) {
  return {{"_id", r.text("_id")},
          {"name", r.text("name")},
          {"state", r.integer("state")},
          {"create_time", r.integer("create_time")}};
}

json listMembers(Call& call) {
  std::string where = kFrom;
  store::Params params{call.member->companyId};
  // Pickers find members by name; only who reads mobiles finds one by its mobile.
  const bool full = call.member->allRights();
  if (auto keyword = actions::keywordField(call.data); !keyword.empty()) {
    auto columns =
        full ? std::vector<std::string>{"m.name", "m.mobile"} : std::vector<std::string>{"m.name"};
    store::sql::containsText(call.conn.dialect(), columns, keyword).andInto(where, params);
  }
  // The default of -1 means no state filter.
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0) {
    where += " AND m.state = ?";
    params.emplace_back(std::in_place_type<int64_t>, state);
  }
  if (auto ids = textList(call.data, "ids", 500); !ids.empty()) {
    where += " AND m._id IN (";
    for (std::size_t i = 0; i < ids.size(); ++i) {
      where += i ? ", ?" : "?";
      params.push_back(ids[i]);
    }
    where += ")";
  }
  // A member matches when any selected department id appears, quoted, in its dept_ids.
  if (auto depts = textList(call.data, "deptIds", 50); !depts.empty()) {
    where += " AND (";
    for (std::size_t i = 0; i < depts.size(); ++i) {
      where += i ? " OR m.dept_ids LIKE ? ESCAPE '\\'" : "m.dept_ids LIKE ? ESCAPE '\\'";
      params.push_back(store::sql::likeAnywhere("\"" + depts[i] + "\""));
    }
    where += ")";
  }
  auto page = actions::pagingOf(call.data, 10, 500);
  // The total is counted with the same filters before LIMIT and OFFSET are appended. Those two
  // parameters must come last, in that order.
  auto total = call.conn.queryOne("SELECT COUNT(*) AS n" + where, params)->integer("n");
  params.insert(params.end(), {page.pageSize, page.offset()});
  auto lookup = lookupOf(call);
  json rows = json::array();
  for (const auto& r : call.conn.query(std::string("SELECT ") + kMemberColumns + where +
                                           " ORDER BY m.create_time, m._id LIMIT ? OFFSET ?",
                                       params))
    rows.push_back(full ? memberJson(r, lookup) : pickerJson(r));
  return actions::pageAnswer(std::move(rows), total);
}

json memberDetail(Call& call) {
  auto r = call.conn.queryOne(std::string("SELECT ") + kMemberColumns + kFrom + " AND m._id = ?",
                              {call.member->companyId, actions::textField(call.data, "id")});
  if (!r) throw err::refused("成员不存在");
  return memberJson(*r, lookupOf(call));
}

// The member dialog's fields, checked; department, role and right ids must be the company's.
struct MemberForm {
  std::string name, telephone;
  int64_t state = 1;
  json doc;
  std::vector<std::string> deptIds, roleIds, permissions;
};

MemberForm readForm(Call& call, const json& form, bool isNew) {
  MemberForm out;
  // The name must be 2 to 4 characters, and the telephone must pass accounts::isMobile.
  out.name = boundedText(form, "name", 2, 4, "请输入成员姓名", "长度在 2 - 4个字符");
  out.telephone = text::trim(actions::textField(form, "telephone"));
  if (out.telephone.empty()) throw err::badParam("请输入联系电话");
  if (!accounts::isMobile(out.telephone)) throw err::badParam("手机号格式不正确");
  out.state = actions::switchField(form);
  auto gender = actions::enumField(form, "gender", 1, {1, 2}, "参数格式错误: gender");
  out.doc = {{"work_no", boundedText(form, "work_no", 0, 11, "", "员工工号最多11个字符")},
             {"position", boundedText(form, "position", 0, 11, "", "员工职务最多11个字符")},
             {"remark", boundedText(form, "remark", 0, 200, "", "备注最多200个字符")},
             {"gender", gender}};
  const auto& company = call.member->companyId;
  out.deptIds = textList(form, "dept_ids", 100);
  auto departments = departmentNames(call.conn, company);
  for (const auto& id : out.deptIds)
    if (!departments.count(id)) throw err::refused("所选部门不存在");
  out.roleIds = textList(form, "role_ids", 100);
  auto roles = roleSummaries(call.conn, company);
  for (const auto& id : out.roleIds)
    if (id != kAdminRoleId && !roles.count(id)) throw err::refused("所选角色不存在");
  // Only a new member with no "permissions" key gets the defaults, which skip the isMemberRight
  // check. Every other form is checked code by code against this company's warehouses.
  if (isNew && !form.contains("permissions")) {
    out.permissions = kNewMemberRights;
  } else {
    out.permissions = textList(form, "permissions", 1000);
    auto warehouses = stock::warehouseIds(call.conn, company);
    for (const auto& code : out.permissions)
      if (!isMemberRight(code, warehouses)) throw err::refused("未知的权限代码: " + code);
  }
  return out;
}

json saveMember(Call& call) {
  auto id = actions::textField(call.data, "id");
  const auto& company = call.member->companyId;
  std::optional<MemberRecord> stored;
  // A non-empty id that matches no member is refused rather than created. `!stored` then tells
  // readForm whether the member is new.
  if (!id.empty() && !(stored = findMember(call.conn, company, id)))
    throw err::refused("成员不存在");
  auto form = readForm(call, formOf(call.data), !stored);
  std::vector<std::string> rolesBefore, rightsBefore;
  if (stored) {
    // MemberRecord lacks the role and permission columns, so the earlier lists are read
    // separately. requireMayMakeAdmin and requireGrantable then judge only the additions.
    auto r = call.conn.queryOne(
        "SELECT role_ids, permissions FROM member WHERE company_id = ? AND _id = ?", {company, id});
    rolesBefore = strings(textArray(r->text("role_ids")));
    rightsBefore = strings(textArray(r->text("permissions")));
    // Refused only when a protected member moves from enabled to disabled. A protected member
    // already disabled can still be saved.
    if (form.state == 0 && stored->state != 0 &&
        isProtected(call.conn, company, *stored, call.userId()))
      throw err::refused("不能禁用创建者或当前登录的成员");
  }
  requireMayMakeAdmin(*call.member, form.roleIds, rolesBefore);
  requireGrantable(*call.member, form.permissions, rightsBefore);
  auto now = call.services.clock.nowMs();
  // Stored doc keys such as user_origin are kept, and the form's keys overwrite theirs.
  auto doc = stored ? stored->doc : json::object();
  doc.update(form.doc);
  store::Params values{form.name,
                       form.telephone,
                       form.state,
                       json(form.roleIds).dump(),
                       json(form.permissions).dump(),
                       json(form.deptIds).dump(),
                       doc.dump(),
                       now};
  if (stored) {
    values.insert(values.end(), {company, id});
    call.conn.execute(
        "UPDATE member SET name = ?, mobile = ?, state = ?, role_ids = ?, permissions = ?, "
        "dept_ids = ?, doc = ?, update_time = ? WHERE company_id = ? AND _id = ?",
        values);
    return nullptr;
  }
  // Prepending the id and company and appending create_time lines the values up with the INSERT
  // columns. For a new member, update_time and create_time are both `now`.
  values.insert(values.begin(), {newId(now), company});
  values.push_back(now);
  call.conn.execute(
      "INSERT INTO member (_id, company_id, name, mobile, state, role_ids, permissions, dept_ids, "
      "doc, update_time, create_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      values);
  return nullptr;
}

// A deleted member keeps its record for the documents that name it; its login loses the
// company.
json removeMember(Call& call) {
  auto ids = textList(call.data, "ids", 200);
  if (ids.empty()) throw err::badParam("请选择用户！");
  const auto& company = call.member->companyId;
  for (const auto& id : ids) {
    auto member = findMember(call.conn, company, id);
    if (!member) throw err::refused("成员不存在");
    if (isProtected(call.conn, company, *member, call.userId()))
      throw err::refused("创建者和当前登录的成员不能删除");
    // Only user_id is cleared. The doc keeps its user_origin, which memberJson and loginOrigin
    // ignore once user_id is empty.
    call.conn.execute(
        "UPDATE member SET deleted = 1, user_id = NULL, user_state = 0, update_time = ? "
        "WHERE company_id = ? AND _id = ?",
        {call.services.clock.nowMs(), company, id});
  }
  return nullptr;
}

}  // namespace

// Deleted members are not found, so every caller treats them as missing.
std::optional<MemberRecord> findMember(store::Connection& conn, const std::string& companyId,
                                       const std::string& memberId) {
  auto r = conn.queryOne(
      "SELECT _id, user_id, name, state, user_state, doc FROM member "
      "WHERE company_id = ? AND _id = ? AND deleted = 0",
      {companyId, memberId});
  if (!r) return std::nullopt;
  return MemberRecord{r->text("_id"),           r->text("user_id"),
                      r->text("name"),          r->integer("state"),
                      r->integer("user_state"), actions::docOf(r->text("doc"))};
}

// A member without a login is never protected. Otherwise the caller's own login and the company's
// creator are.
bool isProtected(store::Connection& conn, const std::string& companyId, const MemberRecord& member,
                 const std::string& callerUserId) {
  if (member.userId.empty()) return false;
  return member.userId == callerUserId || member.userId == company::creatorOf(conn, companyId);
}

std::string loginOrigin(const MemberRecord& member) {
  if (member.userId.empty()) return "";
  // A login with no stored origin counts as "bind", so only origin "custom" lets accountLogin
  // reset it.
  return member.doc.value("user_origin", "bind");
}

void registerMemberActions(actions::ActionTable& table) {
  using actions::Tx;
  // Pickers read the list too (employees as a business party).
  table.add("organization/member/list", actions::anyMember(), Tx::Read, listMembers);
  table.add("organization/member/detail", actions::adminOnly(), Tx::Read, memberDetail);
  // Save, detail and delete need an administrator. The account actions are registered here as
  // well.
  table.add("organization/member/save", actions::adminOnly(), Tx::Write, saveMember);
  table.add("organization/member/delete", actions::adminOnly(), Tx::Write, removeMember);
  registerMemberAccountActions(table);
}

}  // namespace pelor::admin
