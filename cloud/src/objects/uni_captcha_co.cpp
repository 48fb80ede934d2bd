/*
 * Registers the captcha object's public action. It accepts a scene of 1 to 64 bytes and returns a
 * new base64 image captcha, created for the calling device and that scene.
 */
#include "actions/params.h"
#include "core/errors.h"
#include "objects/cloud_objects.h"
#include "services/services.h"

namespace pelor::objects {
namespace {

nlohmann::json getImageCaptcha(actions::Call& call) {
  auto scene = actions::textField(call.data, "scene");
  if (scene.empty() || scene.size() > 64) throw err::badParam("缺少验证码场景");
  return {{"captchaBase64", call.services.captcha.create(call.conn, call.deviceId(), scene)}};
}

}  // namespace

void registerUniCaptchaCo(actions::ActionTable& table) {
  table.add("getImageCaptcha", actions::publicAccess(), actions::Tx::Write, getImageCaptcha);
}

}  // namespace pelor::objects
