#pragma once
// The printer vendors' clouds, as far as this server deals with them: a cloud printer prints a
// verification code that binds it to a company, a second-vendor printer box lists the devices
// behind it, and jobs are handed over. No vendor is reachable from here, so this is their
// stand-in: a code is kept as a digest and "printed" through a `CodePrinter` (the server log),
// a box reports one device, and a job is taken once it is recorded (print_job).
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "store/database.h"

namespace pelor::printing {

using CodePrinter = std::function<void(const std::string& deviceId, const std::string& code)>;
CodePrinter logCodePrinter();

struct VerifyCodes {
  static constexpr int64_t kLifetimeMs = 10 * 60 * 1000;
  static constexpr int64_t kResendAfterMs = 60 * 1000;
  static constexpr int kMaxTries = 5;

  // A new code for the device, printed by it; one a minute per device.
  static void issue(store::Connection& conn, const std::string& companyId,
                    const std::string& deviceId, int64_t now, const CodePrinter& print);
  // Consumes a matching code; a wrong one uses up a try, so the caller keeps its writes on
  // the refusal.
  static void verify(store::Connection& conn, const std::string& companyId,
                     const std::string& deviceId, const std::string& code, int64_t now);
};

// The devices a second-vendor printer box reports: [{ name, port, driver_name }].
nlohmann::json boxDevices(const std::string& deviceId);

}  // namespace pelor::printing
