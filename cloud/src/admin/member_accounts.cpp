// A member's login: created or reset by an administrator ("custom"), or the member's own
// account bound by scanning a code on his phone ("bind"); unbound, enabled and limited to
// platforms. Nothing binds a login without its owner: there is no binding by telephone number.
#include "accounts/credential_rules.h"
#include "accounts/user_store.h"
#include "actions/params.h"
#include "admin/form_fields.h"
#include "admin/members.h"
#include "company/company_context.h"
#include "core/errors.h"
#include "core/text.h"
#include "services/services.h"

namespace pelor::admin {
namespace {

using actions::Call;
using nlohmann::json;

// These are the only accepted platforms. Their count is also the longest platforms list
// saveAccount accepts, which is 2.
const std::vector<std::string> kPlatforms = {"mp", "pc"};

// findMember skips deleted members, so a deleted member is refused here as missing.
MemberRecord requireMember(store::Connection& conn, const std::string& companyId,
                           const std::string& memberId) {
  auto member = findMember(conn, companyId, memberId);
  if (!member) throw err::refused("成员不存在");
  return *member;
}

// Works on a copy of the doc: origin is set, or erased when empty. An empty userId writes NULL and
// user_state 0; any other writes the id and 1.
void setLogin(store::Connection& conn, const std::string& companyId, const MemberRecord& member,
              const std::string& userId, const std::string& origin, int64_t now) {
  auto doc = member.doc;
  if (origin.empty())
    doc.erase("user_origin");
  else
    doc["user_origin"] = origin;
  conn.execute(
      "UPDATE member SET user_id = ?, user_state = ?, doc = ?, update_time = ? "
      "WHERE company_id = ? AND _id = ?",
      {userId.empty() ? store::Value(nullptr) : store::Value(userId), int64_t{!userId.empty()},
       doc.dump(), now, companyId, member.id});
}

json saveAccount(Call& call) {
  const auto& company = call.member->companyId;
  auto member = requireMember(call.conn, company, actions::textField(call.data, "id"));
  const auto& form = formOf(call.data);
  // The form's user_id must equal the stored one, so a change made against a login that has since
  // been replaced or unbound is refused.
  if (member.userId.empty()) throw err::refused("请先创建或绑定账号");
  if (actions::textField(form, "user_id") != member.userId)
    throw err::refused("成员账号已变化，请刷新后重试");
  auto userState = actions::switchField(form, "user_state");
  auto platforms = textList(form, "platforms", kPlatforms.size());
  if (platforms.empty()) throw err::badParam("请至少选择一个允许登录端");
  for (const auto& p : platforms)
    if (std::find(kPlatforms.begin(), kPlatforms.end(), p) == kPlatforms.end())
      throw err::badParam("参数格式错误: platforms");
  bool keepsPc = std::find(platforms.begin(), platforms.end(), "pc") != platforms.end();
  // The creator's login and the caller's own cannot be disabled or lose "pc". Other members may be
  // left with "mp" only.
  if ((userState == 0 || !keepsPc) && isProtected(call.conn, company, member, call.userId()))
    throw err::refused("不能停用创建者或当前登录成员的电脑端登录");
  call.conn.execute(
      "UPDATE member SET user_state = ?, platforms = ?, update_time = ? "
      "WHERE company_id = ? AND _id = ?",
      {userState, json(platforms).dump(), call.services.clock.nowMs(), company, member.id});
  return nullptr;
}

// Creates the member's own login, or renames and resets the login an administrator made.
// The password is hashed before the write step, which checks everything again under the lock.
void accountLogin(Call& call, const std::string& memberId, const json& form) {
  const auto& company = call.member->companyId;
  auto username = text::trim(actions::textField(form, "username"));
  if (auto problem = accounts::usernameProblem(username); !problem.empty())
    throw err::badParam(problem);
  // Runs twice: once in a read transaction to fail early before the costly hash, and again inside
  // the write step, so a change in between is still caught.
  auto check = [&] {
    auto member = requireMember(call.conn, company, memberId);
    if (!member.userId.empty() && loginOrigin(member) != "custom")
      throw err::refused("该成员绑定的是自己的账号，不能修改账号密码");
    if (accounts::usernameTakenByOther(call.conn, username, member.userId))
      throw err::badParam("校验失败, 请换一个账号");
    return member;
  };
  store::inTransaction(call.conn, store::Connection::TxMode::Read, check);
  auto password = actions::textField(form, "password", actions::Text::Any);
  if (auto problem = accounts::passwordProblem(password); !problem.empty())
    throw err::badParam(problem);
  auto hash = call.services.hasher.hash(password);
  actions::writeStep(call, [&] {
    auto member = check();
    auto now = call.services.clock.nowMs();
    // With no login yet, a new user is created with the username marked confirmed and linked with
    // origin "custom". Otherwise the existing custom login is renamed and re-hashed, then
    // sessions.endOthers is called for that user.
    if (member.userId.empty()) {
      accounts::NewUser user{username, "", hash, member.name};
      user.usernameConfirmed = true;
      setLogin(call.conn, company, member, accounts::createUser(call.conn, user, now), "custom",
               now);
      return;
    }
    accounts::resetLogin(call.conn, member.userId, username, hash, now);
    call.services.sessions.endOthers(call.conn, member.userId, "");
  });
}

void unbindLogin(Call& call, const std::string& memberId, const json& form) {
  // The check and the unbinding run in one write step. Both the clearing of user_id and the
  // erasing of user_origin go through setLogin.
  actions::writeStep(call, [&] {
    const auto& company = call.member->companyId;
    auto member = requireMember(call.conn, company, memberId);
    if (member.userId.empty() || actions::textField(form, "user_id") != member.userId)
      throw err::refused("成员账号已变化，请刷新后重试");
    if (isProtected(call.conn, company, member, call.userId()))
      throw err::refused("不能解除创建者或当前登录成员的账号");
    setLogin(call.conn, company, member, "", "", call.services.clock.nowMs());
  });
}

json updateAccount(Call& call) {
  auto memberId = actions::textField(call.data, "id");
  const auto& form = formOf(call.data);
  // Dispatches on the form's type. "bind-by-telephone" is refused with a pointer to scan binding;
  // any unknown type is a bad parameter.
  auto type = actions::textField(form, "type");
  if (type == "account")
    accountLogin(call, memberId, form);
  else if (type == "unbind")
    unbindLogin(call, memberId, form);
  else if (type == "bind-by-telephone")
    throw err::refused("不支持按手机号绑定，请邀请成员扫码绑定");
  else
    throw err::badParam("不支持的操作类型");
  return nullptr;
}

// The scanning login joins as the member the scene names, provided whoever made the code is
// still an administrator there and the login is not a member of the company already.
std::string bindScanned(store::Connection& conn, const scenes::CompletedScene& scene) {
  // Returns a message for the scanner, and "" on success.
  const auto& company = scene.owner.companyId;
  // The owner who made the code must still hold all rights in the company. A BizError while
  // loading the owner's context is answered like an expired code.
  try {
    if (!company::loadContext(conn, scene.owner.userId, company).allRights()) return "二维码已失效";
  } catch (const BizError&) {
    return "二维码已失效";
  }
  // The scene data must be an object with a string memberId. Anything else reads as an expired
  // code.
  auto memberId = scene.data.is_object() ? scene.data.value("memberId", json()) : json();
  if (!memberId.is_string()) return "二维码已失效";
  auto member = findMember(conn, company, memberId.get<std::string>());
  if (!member) return "成员不存在";
  if (!member->userId.empty()) return "该成员已绑定账号";
  // A login that already belongs to a member of this company is refused, so it cannot hold two
  // memberships there.
  if (conn.queryOne("SELECT 1 AS x FROM member WHERE company_id = ? AND user_id = ?",
                    {company, scene.userId}))
    return "该账号已是本企业成员";
  setLogin(conn, company, *member, scene.userId, "bind", scene.now);
  return "";
}

}  // namespace

void registerMemberAccountActions(actions::ActionTable& table) {
  using actions::Tx;
  table.add("organization/member/saveAccount", actions::adminOnly(), Tx::Write, saveAccount);
  // A new or reset login hashes its password outside any transaction.
  table.add("organization/member/updateAccount", actions::adminOnly(), Tx::Own, updateAccount);
}

// Scenes of kind "mbbind" finish through bindScanned.
void bindByScan(scenes::SceneService& scenes) { scenes.onComplete("mbbind", bindScanned); }

}  // namespace pelor::admin
