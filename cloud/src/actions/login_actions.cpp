/*
 * Registers the public sign-up and sign-in actions: registering a company by mobile number and SMS
 * code, checking whether a mobile is taken, and creating and polling a login QR scene.
 * registerCompany checks its input and hashes a generated password before any write, then inside
 * writeStep checks the mobile again, verifies the code, and creates the user, the company, the
 * membership, the seed data and the default company in that order. checkLoginQrCode turns a
 * confirmed scene into a session token, consuming the scene before the token is issued.
 */
#include "accounts/credential_rules.h"
#include "accounts/sms_service.h"
#include "accounts/user_store.h"
#include "actions/function_tables.h"
#include "actions/params.h"
#include "company/company_store.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/text.h"
#include "services/services.h"

namespace pelor::actions {
namespace {

// The one scene both QR actions use; checkLoginQrCode refuses a call naming any other scene.
constexpr const char* kLoginScene = "pclogin";

// A name a person typed: trimmed, of min..max characters, no control characters.
std::string nameBetween(const nlohmann::json& data, const char* key, std::size_t min,
                        std::size_t max, const char* problem) {
  auto value = text::trim(textField(data, key));
  if (!text::isCleanName(value, min, max)) throw err::badParam(problem);
  return value;
}

std::string freshUsername(store::Connection& conn) {
  // Draws "vd" and eight random digits until a free one turns up; from registerCompany this runs
  // inside the write step, so the check and the insert share one transaction.
  for (;;) {
    auto candidate = "vd" + crypto::randomFrom("0123456789", 8);
    if (!accounts::usernameTaken(conn, candidate)) return candidate;
  }
}

nlohmann::json registerCompany(Call& call, CompanySeed seedCompany) {
  auto companyName = nameBetween(call.data, "companyName", 2, 16, "名称长度 2-16个字符");
  auto contact = nameBetween(call.data, "contact", 2, 16, "联系人长度在 2-16个字符");
  auto mobile = text::trim(textField(call.data, "mobile"));
  if (!accounts::isMobile(mobile)) throw err::badParam("手机号码格式不正确");
  if (!flagField(call.data, "checked")) throw err::badParam("请同意服务协议和隐私权条款");
  auto code = text::trim(textField(call.data, "code"));
  auto codeLength = text::utf8Length(code);
  if (codeLength < 4 || codeLength > 6) throw err::badParam("请输入手机验证码");
  // Checked here so a taken mobile fails before the costly hash, and checked again inside the
  // write step, since another registration may commit in between.
  if (accounts::mobileTaken(call.conn, mobile))
    throw BizError("uni-id-mobile-registered", "校验失败, 请换一个手机号注册");

  // Hashed before the write transaction, which stays short.
  auto password = accounts::generatePassword();
  auto passwordHash = call.services.hasher.hash(password);
  return writeStep(call, [&]() -> nlohmann::json {
    if (accounts::mobileTaken(call.conn, mobile))
      throw BizError("uni-id-mobile-registered", "校验失败, 请换一个手机号注册");
    // The flag is set only around the SMS check and cleared right after, so a refusal from any
    // later step of this write is not covered by it.
    call.keepWritesOnRefusal = true;  // a wrong code uses up one of its tries
    call.services.sms.verify(call.conn, mobile, "reg-mobile-by-sms", code);
    call.keepWritesOnRefusal = false;

    auto now = call.services.clock.nowMs();
    auto username = freshUsername(call.conn);
    accounts::NewUser user{username, mobile, passwordHash, contact};
    user.mobileConfirmed = true;
    // The order follows the ids: the company needs the user id, and the member, the seed and the
    // default company need the company id.
    auto userId = accounts::createUser(call.conn, user, now);
    auto companyId = company::createCompany(call.conn, companyName, userId, now);
    company::addMember(call.conn, {companyId, userId, contact, mobile, {}, {}}, now);
    seedCompany(call.conn, companyId, now);
    accounts::setDefaultCompany(call.conn, userId, companyId, now);
    // The plain password exists only in this answer; the user record was given its hash.
    return {{"username", username}, {"password", password}, {"mobile", mobile}};
  });
}

nlohmann::json checkRegister(Call& call) {
  if (textField(call.data, "type") != "mobile") throw err::badParam("不支持的校验类型");
  // Answers a bare boolean: true when the trimmed mobile already belongs to an account.
  return accounts::mobileTaken(call.conn, text::trim(textField(call.data, "value")));
}

nlohmann::json createLoginQrCode(Call& call) {
  return call.services.scenes.create(call.conn, kLoginScene, {}, nlohmann::json::object());
}

nlohmann::json checkLoginQrCode(Call& call) {
  if (textField(call.data, "scene") != kLoginScene) throw err::badParam("二维码场景错误");
  auto sceneId = textField(call.data, "sceneId");
  auto scene = call.services.scenes.read(call.conn, kLoginScene, sceneId, {});
  // A confirmed scene (state 9) naming no user is reported as -1, so no token is issued for it.
  if (scene.state == 9 && scene.userId.empty()) scene.state = -1;
  nlohmann::json answer = {{"state", scene.state},
                           {"message", scenes::SceneService::messageFor(scene.state)}};
  if (scene.state == 9) {
    // One sign-in per confirmed code.
    call.services.scenes.consume(call.conn, sceneId);
    auto issued = call.services.sessions.issue(call.conn, scene.userId);
    answer["token"] = issued.token;
    answer["tokenExpired"] = issued.tokenExpired;
  }
  return answer;
}

}  // namespace

void registerLoginActions(ActionTable& table, CompanySeed seedCompany) {
  // Tx::Own lets registerCompany open its own write step after hashing; the other three run in the
  // table's transaction.
  table.add("login/register", publicAccess(), Tx::Own,
            [seedCompany](Call& call) { return registerCompany(call, seedCompany); });
  table.add("login/checkRegister", publicAccess(), Tx::Read, checkRegister);
  table.add("login/createWxAppLoginQrCode", publicAccess(), Tx::Write, createLoginQrCode);
  table.add("login/checkScanWxAppQrCode", publicAccess(), Tx::Write, checkLoginQrCode);
}

}  // namespace pelor::actions
