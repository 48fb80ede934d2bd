/*
 * Issues and checks image captchas, one row per device and scene. create stores a fresh
 * four-character code, replacing any earlier one, and answers its image as a data URL; verify
 * reads that row and deletes it before judging the answer.
 */
#include "accounts/captcha_service.h"

#include "accounts/captcha_image.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/text.h"

namespace pelor::accounts {

std::string CaptchaService::create(store::Connection& conn, const std::string& deviceId,
                                   const std::string& scene) const {
  auto code = crypto::randomFrom(captchaAlphabet(), 4);
  // Expired rows of every device are swept on each create, before the new code is written.
  conn.execute("DELETE FROM captcha WHERE expires < ?", {clock_.nowMs()});
  conn.execute(
      "INSERT INTO captcha (device_id, scene, code, expires) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (device_id, scene) DO UPDATE SET code = excluded.code, "
      "expires = excluded.expires",
      {deviceId, scene, code, clock_.nowMs() + kLifetimeMs});
  return "data:image/svg+xml;base64," + crypto::base64(renderCaptchaSvg(code));
}

void CaptchaService::verify(store::Connection& conn, const std::string& deviceId,
                            const std::string& scene, const std::string& answer) const {
  auto row = conn.queryOne("SELECT code, expires FROM captcha WHERE device_id = ? AND scene = ?",
                           {deviceId, scene});
  // Deleting before any check spends the code on every attempt, so a wrong or late answer cannot
  // be retried against it.
  conn.execute("DELETE FROM captcha WHERE device_id = ? AND scene = ?", {deviceId, scene});
  if (!row || row->integer("expires") <= clock_.nowMs()) throw err::captchaFailed();
  auto given = text::trim(answer);
  // The alphabet is upper case, so uppercasing the trimmed answer makes "ab3c " match "AB3C"; the
  // comparison then runs in constant time.
  for (auto& c : given) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!crypto::equalConstantTime(given, row->text("code"))) throw err::captchaFailed();
}

}  // namespace pelor::accounts
