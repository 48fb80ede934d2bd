#pragma once
// A stand-in for the courier platform, used by the tests and by `--dev`. Every courier of the
// catalogue has two layouts whose template this server serves at /dev/courier/template/<id>;
// waybill numbers count up per courier code from 1000000001, after the courier's prefix, so a
// run issues the same numbers every time; refusals are switched on and off; it remembers what
// it issued and cancelled, for the tests to look at.
#include <map>
#include <mutex>
#include <optional>

#include "courier/platform.h"

namespace pelor::courier {

class FakePlatform : public Platform {
 public:
  // What `issue` refuses with while switched on.
  enum class Refusal { None, NoToken, NotSubscribed };
  static constexpr const char* kAppKey = "000000";
  // An access code `exchange` refuses, for the failure of an authorisation.
  static constexpr const char* kDeniedCode = "denied";

  std::string appKey() const override { return kAppKey; }
  std::vector<Layout> layouts(const std::string& token, const std::string& cpCode,
                              const std::string& serverUrl) override;
  Waybill issue(const WaybillAsk& ask) override;
  void cancel(const std::string& token, const std::string& cpCode,
              const std::string& waybillCode) override;
  Grant exchange(const std::string& accessCode, int64_t nowMs) override;

  void refuse(Refusal refusal);
  // Refusal::None … from "", "no-token", "not-subscribed"; empty for anything else.
  static std::optional<Refusal> refusalNamed(const std::string& name);
  std::vector<std::string> issued() const;     // waybill numbers, in order
  std::vector<std::string> cancelled() const;  // likewise
  // The template a layout's URL serves; empty when no layout has that id.
  static std::optional<std::string> templateText(const std::string& layoutId);

 private:
  mutable std::mutex mutex_;
  Refusal refusal_ = Refusal::None;
  std::map<std::string, int64_t> last_;  // per courier code
  std::vector<std::string> issued_, cancelled_;
};

}  // namespace pelor::courier
