#pragma once
// The courier platform behind waybill numbers: it lists a courier's waybill layouts, issues a
// waybill number with the data its print component renders, cancels one, and turns the access
// code of the merchant's authorisation into a token. Couriers are named by the codes of
// catalog/couriers.json; an implementation maps them to its own. A refusal of the platform
// (no authorisation, courier not subscribed, unreachable) is thrown as a BizError carrying the
// user's message.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pelor::courier {

// A waybill layout of one courier; `templateUrl` is what the print component renders.
struct Layout {
  std::string id, name, templateUrl;
};

// One end of a shipment as a waybill prints it.
struct Party {
  std::string name, mobile, phone, province, city, district, detail;
};

// A shipment end as both platforms send it in a waybill request.
inline nlohmann::json partyJson(const Party& p) {
  return {{"name", p.name},
          {"mobile", p.mobile},
          {"phone", p.phone},
          {"address",
           {{"province", p.province},
            {"city", p.city},
            {"district", p.district},
            {"detail", p.detail}}}};
}

struct WaybillAsk {
  std::string token;   // the merchant's authorisation
  std::string cpCode;  // courier code of catalog/couriers.json
  Layout layout;
  std::string channelId;  // the courier's outlet, when the template names one
  std::string orderNo;    // the delivery order's number
  std::string goodsName;
  int64_t weightGrams = 0;
  int64_t volumeLitres = 0;  // thousandths of a cubic metre
  Party sender, recipient;
  std::string serverUrl;  // where this server is reached (a stand-in serves its layouts there)
};

struct Waybill {
  std::string cpCode, waybillCode;
  nlohmann::json printData;  // { data, templateURL, signature }
};

struct Grant {
  std::string token;
  int64_t expiresMs = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // The application key the platform's authorisation pages are opened with; a return from
  // them must carry the same.
  virtual std::string appKey() const = 0;
  virtual std::vector<Layout> layouts(const std::string& token, const std::string& cpCode,
                                      const std::string& serverUrl) = 0;
  virtual Waybill issue(const WaybillAsk& ask) = 0;
  virtual void cancel(const std::string& token, const std::string& cpCode,
                      const std::string& waybillCode) = 0;
  virtual Grant exchange(const std::string& accessCode, int64_t nowMs) = 0;
};

// A platform that refuses everything: a server started without one configured.
std::unique_ptr<Platform> unconfigured();

}  // namespace pelor::courier
