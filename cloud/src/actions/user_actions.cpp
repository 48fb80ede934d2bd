#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "accounts/credential_rules.h"
#include "accounts/sms_service.h"
#include "accounts/user_store.h"
#include "actions/function_tables.h"
#include "actions/params.h"
#include "catalog/catalog.h"
#include "core/errors.h"
#include "core/text.h"
#include "services/services.h"

namespace pelor::actions {
namespace {

using company::loadContext;

const std::map<std::string, std::string> kRoleNames = {
    {"creator", "创建者"}, {"admin", "管理员"}, {"user", "员工"}};

// The company to open: the one the page names if the user belongs to it, else the default,
// else the first. A stale id from another login therefore never locks the user out.
std::optional<company::MemberContext> currentCompany(Call& call) {
  std::optional<BizError> lastRefusal;
  auto tryCompany = [&](const std::string& id) -> std::optional<company::MemberContext> {
    try {
      return loadContext(call.conn, call.userId(), id);
    } catch (const BizError& e) {
      lastRefusal = e;
      return std::nullopt;
    }
  };
  // Tried lazily in order, as this runs after every page load. The named company is read as
  // loginInfoReads sent it ahead.
  if (!call.companyId.empty()) {
    try {
      auto read =
          company::contextStatement(accounts::SessionService::userOf(call.token), call.companyId);
      return company::contextOf(call.conn.query(read.sql, read.params), call.userId(),
                                call.companyId);
    } catch (const BizError& e) {
      lastRefusal = e;
    }
  }
  if (auto preferred = accounts::defaultCompanyOf(call.conn, call.userId()))
    if (auto context = tryCompany(*preferred)) return context;
  for (const auto& id : company::companiesOf(call.conn, call.userId()))
    if (auto context = tryCompany(id)) return context;
  if (lastRefusal && lastRefusal->code() == "uni-id-account-not-exists-in-current-app")
    throw *lastRefusal;
  return std::nullopt;
}

// Sign-in info runs after every page load: the user's fields and the company the page names
// are read along with the session check, in one round trip where the store can.
std::vector<store::Statement> loginInfoReads(const Call& call) {
  auto user = accounts::SessionService::userOf(call.token);
  std::vector<store::Statement> reads{accounts::userInfoStatement(user)};
  if (!call.companyId.empty()) reads.push_back(company::contextStatement(user, call.companyId));
  return reads;
}

nlohmann::json getUserLoginInfo(Call& call) {
  auto context = currentCompany(call);
  return {{"userInfo", accounts::userInfo(call.conn, accounts::SessionService::userOf(call.token))},
          {"companyInfo", context ? context->toJson() : nlohmann::json::object()}};
}

nlohmann::json getUserCompanys(Call& call) {
  auto list = nlohmann::json::array();
  for (const auto& id : company::companiesOf(call.conn, call.userId())) {
    try {
      auto ctx = loadContext(call.conn, call.userId(), id);
      list.push_back({{"_id", ctx.companyId},
                      {"name", ctx.companyName},
                      {"logoUrl", ctx.companyDoc.value("logoUrl", "")},
                      {"role", ctx.role},
                      {"role_name", kRoleNames.at(ctx.role)}});
    } catch (const BizError&) {
      // Memberships the PC may not use are not offered.
    }
  }
  return list;
}

nlohmann::json getUserCompany(Call& call) {
  auto companyId = textField(call.data, "companyId");
  if (companyId.empty()) companyId = call.companyId;
  auto ctx = loadContext(call.conn, call.userId(), companyId);
  if (flagField(call.data, "setDefault"))
    accounts::setDefaultCompany(call.conn, call.userId(), companyId, call.services.clock.nowMs());
  return ctx.toJson();
}

// The tree depends only on the catalogue (fixed at build time) and the member's codes, so
// each distinct set of codes is filtered and serialised once.
std::shared_ptr<const std::string> routesText(const company::MemberContext& member) {
  static std::shared_mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const std::string>> cache;
  std::string key = "*";
  if (!member.allRights()) {
    std::vector<std::string> codes(member.permissions.begin(), member.permissions.end());
    std::sort(codes.begin(), codes.end());
    key = nlohmann::json(codes).dump();
  }
  {
    std::shared_lock lock(mutex);
    if (auto hit = cache.find(key); hit != cache.end()) return hit->second;
  }
  auto text = std::make_shared<const std::string>(
      catalog::routes_for(member.permissions, member.allRights()).dump());
  std::unique_lock lock(mutex);
  if (cache.size() >= 4096) cache.clear();  // bounded: code sets are few in practice
  return cache.emplace(key, text).first->second;
}

nlohmann::json getUserRoutes(Call& call) {
  call.dataText = routesText(*call.member);
  call.dataShared = true;
  return nullptr;
}

nlohmann::json checkUserName(Call& call) {
  if (textField(call.data, "type") != "username") throw err::badParam("不支持的校验类型");
  auto value = text::trim(textField(call.data, "value"));
  auto own = call.conn.queryOne("SELECT 1 AS x FROM user_account WHERE username = ? AND _id <> ?",
                                {value, call.userId()});
  return own.has_value();
}

void requireNoProblem(const std::string& problem) {
  if (!problem.empty()) throw err::badParam(problem);
}

// A password is checked and hashed before any transaction opens: the hash is slow.
std::string newPasswordHash(Call& call, const std::string& password) {
  requireNoProblem(accounts::passwordProblem(password));
  return call.services.hasher.hash(password);
}

// Inside the write step: stores the hash, provided the stored one is still `expected` (no
// other change came in between), and ends the account's other sessions.
void storePassword(Call& call, const std::string& hash, const std::string& expected) {
  auto changed = call.conn.execute(
      "UPDATE user_account SET password_hash = ?, password_confirmed = 1, update_time = ? "
      "WHERE _id = ? AND password_hash = ?",
      {hash, call.services.clock.nowMs(), call.userId(), expected});
  if (changed != 1) throw err::badParam("密码已被修改，请重试");
  call.services.sessions.endOthers(call.conn, call.userId(), call.token);
}

void updateField(Call& call, const char* column, const std::string& value) {
  // `column` is one of this file's literals, never request text.
  call.conn.execute(
      std::string("UPDATE user_account SET ") + column + " = ?, update_time = ? WHERE _id = ?",
      {value, call.services.clock.nowMs(), call.userId()});
}

void updateNickname(Call& call, const nlohmann::json& form) {
  auto nickname = text::trim(textField(form, "nickname"));
  if (!text::isCleanName(nickname, 2, 16)) throw err::badParam("昵称长度在 2 - 16个字符");
  writeStep(call, [&] { updateField(call, "nickname", nickname); });
}

void updateAvatar(Call& call, const nlohmann::json& form) {
  auto avatar = textField(form, "avatar");
  if (avatar.size() > 2048) throw err::badParam("头像地址过长");
  if (text::hasControlCharacters(avatar)) throw err::badParam("头像地址无效");
  writeStep(call, [&] { updateField(call, "avatar", avatar); });
}

void updateAccount(Call& call, const nlohmann::json& form) {
  auto stored = accounts::passwordHashOf(call.conn, call.userId());
  auto username = text::trim(textField(form, "username"));
  auto usable = [&] {
    if (accounts::userAccount(call.conn, call.userId())["username_confirmed"].get<bool>())
      throw err::badParam("登录账号已设置，不能修改");
    requireNoProblem(accounts::usernameProblem(username));
    if (call.conn.queryOne("SELECT 1 AS x FROM user_account WHERE username = ? AND _id <> ?",
                           {username, call.userId()}))
      throw err::badParam("校验失败, 请换一个账号");
  };
  usable();
  auto hash = newPasswordHash(call, textField(form, "password", actions::Text::Any));
  writeStep(call, [&] {
    usable();  // again, now under the write lock
    storePassword(call, hash, stored);
    updateField(call, "username", username);
    call.conn.execute("UPDATE user_account SET username_confirmed = 1 WHERE _id = ?",
                      {call.userId()});
  });
}

void updatePassword(Call& call, const nlohmann::json& form) {
  // Setting a first password needs no old one; changing a set one must go through the check.
  auto firstOnly = [&] {
    if (accounts::userAccount(call.conn, call.userId())["password_confirmed"].get<bool>())
      throw err::badParam("已设置登录密码，请使用更改密码");
  };
  firstOnly();
  auto stored = accounts::passwordHashOf(call.conn, call.userId());
  auto hash = newPasswordHash(call, textField(form, "password", actions::Text::Any));
  writeStep(call, [&] {
    firstOnly();
    storePassword(call, hash, stored);
  });
}

void resetPassword(Call& call, const nlohmann::json& form) {
  auto stored = accounts::passwordHashOf(call.conn, call.userId());
  if (!call.services.hasher.verify(stored, textField(form, "oldPassword", actions::Text::Any)))
    throw BizError("uni-id-password-error", "旧密码错误");
  auto hash = newPasswordHash(call, textField(form, "password", actions::Text::Any));
  writeStep(call, [&] { storePassword(call, hash, stored); });
}

void updateMobile(Call& call, const nlohmann::json& form) {
  auto mobile = text::trim(textField(form, "mobile"));
  if (!accounts::isMobile(mobile)) throw err::badParam("手机号码格式不正确");
  auto code = text::trim(textField(form, "code"));
  writeStep(call, [&] {
    if (call.conn.queryOne("SELECT 1 AS x FROM user_account WHERE mobile = ? AND _id <> ?",
                           {mobile, call.userId()}))
      throw err::badParam("该手机号码已被其他账号绑定");
    call.keepWritesOnRefusal = true;  // a wrong code uses up one of its tries
    call.services.sms.verify(call.conn, mobile, "bind-mobile-by-sms", code);
    call.keepWritesOnRefusal = false;
    updateField(call, "mobile", mobile);
    call.conn.execute("UPDATE user_account SET mobile_confirmed = 1 WHERE _id = ?",
                      {call.userId()});
  });
}

nlohmann::json updateUserAccount(Call& call) {
  using Update = void (*)(Call&, const nlohmann::json&);
  static const std::map<std::string, Update> updates = {
      {"nickname", updateNickname}, {"avatar", updateAvatar},          {"account", updateAccount},
      {"password", updatePassword}, {"reset-password", resetPassword}, {"mobile", updateMobile}};
  auto type = textField(call.data, "type");
  auto update = updates.find(type);
  if (update == updates.end()) throw err::badParam("不支持的修改类型");
  const auto& form = call.data.contains("data") ? call.data["data"] : nlohmann::json::object();
  if (!form.is_object()) throw err::badParam("参数格式错误");
  update->second(call, form);
  return nlohmann::json::object();
}

nlohmann::json getUserInfo(Call& call) { return accounts::userInfo(call.conn, call.userId()); }
nlohmann::json getUserAccount(Call& call) {
  return accounts::userAccount(call.conn, call.userId());
}

}  // namespace

void registerUserActions(ActionTable& table) {
  table.add("user/getUserLoginInfo", signedIn(), Tx::Read, getUserLoginInfo);
  table.readAhead("user/getUserLoginInfo", loginInfoReads);
  table.add("user/getUserCompanys", signedIn(), Tx::Read, getUserCompanys);
  table.add("user/getUserCompany", signedIn(), Tx::Write, getUserCompany);
  table.add("user/getUserInfo", signedIn(), Tx::Read, getUserInfo);
  table.add("user/getUserAccount", signedIn(), Tx::Read, getUserAccount);
  // Password changes hash outside any transaction; each update opens its own write step.
  table.add("user/updateUserAccount", signedIn(), Tx::Own, updateUserAccount);
  table.add("user/checkUserName", signedIn(), Tx::Read, checkUserName);
  table.add("user/getUserRoutes", anyMember(), Tx::Read, getUserRoutes);
}

}  // namespace pelor::actions
