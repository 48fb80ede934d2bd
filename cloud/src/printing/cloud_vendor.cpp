/*
 * Binds a printer to a company with a six-digit code. issue stores only a SHA-256 digest of
 * company, device and code, with an expiry and a try counter, then passes the plain code to a
 * CodePrinter; verify checks that row and deletes it on a match. A single row per company and
 * device carries the state between the two calls. boxDevices answers with one entry named after
 * the device.
 */
#include "printing/cloud_vendor.h"

#include <iostream>

#include "core/crypto.h"
#include "core/errors.h"

namespace pelor::printing {
namespace {

std::string digest(const std::string& companyId, const std::string& deviceId,
                   const std::string& code) {
  // Newline separators keep the three parts apart in the hashed text.
  return crypto::sha256Hex(companyId + '\n' + deviceId + '\n' + code);
}

BizError invalidCode() { return err::refused("验证码错误或已过期"); }

}  // namespace

CodePrinter logCodePrinter() {
  return [](const std::string& deviceId, const std::string& code) {
    std::clog << "[cloud printer] " << deviceId << " prints verification code " << code
              << std::endl;
  };
}

void VerifyCodes::issue(store::Connection& conn, const std::string& companyId,
                        const std::string& deviceId, int64_t now, const CodePrinter& print) {
  auto last = conn.queryOne(
      "SELECT sent_time FROM print_verify_code WHERE company_id = ? AND device_id = ?",
      {companyId, deviceId});
  // A code sent less than a minute ago blocks a new one. For example, with sent_time 100000, a
  // request at 150000 is refused (100000 > 90000), and one at 160000 is allowed.
  if (last && last->integer("sent_time") > now - kResendAfterMs)
    throw err::refused("验证码已发送, 请稍后再试");
  auto code = crypto::randomFrom("0123456789", 6);
  // Deleting before inserting keeps one row per company and device and resets tries to 0.
  conn.execute("DELETE FROM print_verify_code WHERE company_id = ? AND device_id = ?",
               {companyId, deviceId});
  conn.execute(
      "INSERT INTO print_verify_code (company_id, device_id, code_hash, expires, tries, "
      "sent_time) VALUES (?, ?, ?, ?, 0, ?)",
      {companyId, deviceId, digest(companyId, deviceId, code), now + kLifetimeMs, now});
  print(deviceId, code);
}

void VerifyCodes::verify(store::Connection& conn, const std::string& companyId,
                         const std::string& deviceId, const std::string& code, int64_t now) {
  auto row = conn.queryOne(
      "SELECT code_hash, expires, tries FROM print_verify_code WHERE company_id = ? AND "
      "device_id = ?",
      {companyId, deviceId});
  // An absent, expired or exhausted code gets the same refusal as a wrong one. Expiry is
  // exclusive, so a code is no longer valid at exactly its expires time.
  if (!row || row->integer("expires") <= now || row->integer("tries") >= kMaxTries)
    throw invalidCode();
  // A wrong code adds a try and throws; after five misses the check above refuses even the right
  // code.
  if (!crypto::equalConstantTime(row->text("code_hash"), digest(companyId, deviceId, code))) {
    conn.execute(
        "UPDATE print_verify_code SET tries = tries + 1 WHERE company_id = ? AND device_id = ?",
        {companyId, deviceId});
    throw invalidCode();
  }
  // Deleting the matched row means each code can be used only once.
  conn.execute("DELETE FROM print_verify_code WHERE company_id = ? AND device_id = ?",
               {companyId, deviceId});
}

nlohmann::json boxDevices(const std::string& deviceId) {
  // An empty device id gives an empty list.
  if (deviceId.empty()) return nlohmann::json::array();
  return nlohmann::json::array(
      {{{"name", deviceId}, {"port", "USB001"}, {"driver_name", "Generic"}}});
}

}  // namespace pelor::printing
