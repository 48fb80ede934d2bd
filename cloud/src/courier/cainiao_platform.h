#pragma once
// The Cainiao logistics platform. Its gateway takes every call as a form post of `msg_type`,
// `logistic_provider_id` (the merchant's token), `logistics_interface` (the call's JSON) and
// `data_digest` = base64(md5(JSON + application secret)), and answers JSON: the call's fields
// with `success`, or `errorCode` and `errorMsg`. An access code from the authorisation page is
// exchanged for a token at the token address, signed the same way. The application key and
// secret are deployment settings (README: the back end).
#include <atomic>
#include <functional>
#include <utility>

#include "courier/platform.h"

namespace pelor::courier {

struct CainiaoConfig {
  std::string appKey, appSecret;
  std::string gatewayUrl = "https://link.cainiao.com/gateway/link.do";
  std::string tokenUrl = "https://lcp.cloud.cainiao.com/api/permission/exchangeToken";
};

using Form = std::vector<std::pair<std::string, std::string>>;
// Posts a form and answers the body; throws std::runtime_error when there is no answer in time.
using FormPost = std::function<std::string(const std::string& url, const Form& form)>;
// Over libcurl: HTTPS only, 5 s to connect, 15 s in all, at most 1 MiB of answer.
FormPost curlFormPost();

class CainiaoPlatform : public Platform {
 public:
  CainiaoPlatform(CainiaoConfig config, FormPost post);

  std::string appKey() const override { return config_.appKey; }
  std::vector<Layout> layouts(const std::string& token, const std::string& cpCode,
                              const std::string& serverUrl) override;
  Waybill issue(const WaybillAsk& ask) override;
  void cancel(const std::string& token, const std::string& cpCode,
              const std::string& waybillCode) override;
  Grant exchange(const std::string& accessCode, int64_t nowMs) override;

  static constexpr int kMaxInFlight = 4;
  // base64(md5(content + secret)), the digest of a gateway call.
  static std::string digest(const std::string& content, const std::string& secret);
  // The platform's own code of a catalogue courier; empty when it has none.
  static std::string platformCode(const std::string& cpCode);

 private:
  nlohmann::json call(const std::string& msgType, const std::string& token,
                      const nlohmann::json& content);
  // Posts within the bound of calls in flight; the platform's answer body.
  std::string post(const std::string& what, const std::string& url, const Form& form);

  CainiaoConfig config_;
  FormPost post_;
  // Calls waiting on the platform: a slow platform must not hold every worker of the server.
  std::atomic<int> inFlight_{0};
};

}  // namespace pelor::courier
