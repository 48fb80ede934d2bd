/*
 * Converts the stored courier setting group to and from what the settings page sees.
 * maskedSettings replaces each non-empty secret with kMask. mergedSettings rebuilds the group from
 * what the page sent: it keeps only listed fields, checks every text with checkedText, and
 * restores the stored secret wherever the page echoes kMask. Partner accounts are matched to their
 * stored entries by code. courierToken and storeCourierToken read and write the token directly for
 * the authorisation flow.
 */
#include "delivery/courier_settings.h"

#include <array>
#include <string_view>

#include "core/errors.h"
#include "core/text.h"
#include "settings/setting_groups.h"

namespace pelor::delivery {
namespace {

using nlohmann::json;

// Top-level secrets: masked on the way out, and restored from the stored group when sent back as
// kMask.
constexpr std::array<std::string_view, 5> kSecrets = {"cnToken", "orderApiKey", "orderApiSecret",
                                                      "queryApiKey", "queryApiSecret"};
constexpr std::array<std::string_view, 2> kPartnerSecrets = {"partnerKey", "partnerSecret"};
// Flags are copied only when sent as booleans; absent ones are left out of the result.
constexpr std::array<std::string_view, 3> kFlags = {"enableCainiao", "enableOrderApi",
                                                    "enableQueryApi"};
constexpr std::array<std::string_view, 10> kPartnerFields = {
    "name",        "code",    "partnerId", "partnerKey", "partnerSecret",
    "partnerName", "netName", "orderCode", "checkMan",   "remark"};
// Longest text accepted per field, as text::utf8Length counts it, and the most partner accounts
// one save may carry.
constexpr std::size_t kMaxText = 200;
constexpr std::size_t kMaxPartners = 50;

std::string checkedText(const json& value, std::string_view key) {
  // null reads as empty. A non-string, an over-long text or one with control characters is refused
  // with the field's name.
  if (value.is_null()) return {};
  if (!value.is_string() || text::utf8Length(value.get<std::string>()) > kMaxText ||
      text::hasControlCharacters(value.get<std::string>()))
    throw err::badParam("参数格式错误: " + std::string(key));
  return value.get<std::string>();
}

// A secret as sent: the mask keeps the stored value.
std::string secretOf(const json& sent, const json& stored, std::string_view key) {
  // A missing field reads as "" and so clears the secret. Only the exact mask keeps the stored
  // value, and a stored non-string gives "".
  std::string k(key);
  auto value = checkedText(sent.value(k, json("")), key);
  if (value != kMask) return value;
  return stored.is_object() && stored.value(k, json("")).is_string() ? stored.value(k, "") : "";
}

json maskedValue(const json& object, std::string_view key) {
  auto value = object.value(std::string(key), json(""));
  // An empty or non-string secret shows as "", so the page can tell an unset secret from a set
  // one.
  return value.is_string() && !value.get<std::string>().empty() ? json(kMask) : json("");
}

const json* storedPartner(const json& stored, const json& code) {
  if (!stored.is_object()) return nullptr;
  auto list = stored.find("useChannels");
  if (list == stored.end() || !list->is_array()) return nullptr;
  // The first entry whose code equals the sent code wins. The returned pointer points into stored.
  for (const auto& entry : *list)
    if (entry.is_object() && entry.value("code", json()) == code) return &entry;
  return nullptr;
}

json mergedPartners(const json& stored, const json& sent) {
  // A missing list clears every partner account.
  if (sent.is_null()) return json::array();
  if (!sent.is_array() || sent.size() > kMaxPartners)
    throw err::badParam("参数格式错误: useChannels");
  json out = json::array();
  for (const auto& entry : sent) {
    if (!entry.is_object()) throw err::badParam("参数格式错误: useChannels");
    json partner = json::object();
    // Only the listed partner fields are kept; any other key the page sent is dropped.
    for (auto key : kPartnerFields)
      partner[std::string(key)] = checkedText(entry.value(std::string(key), json("")), key);
    // A new or changed code finds no stored entry, so a masked secret for it becomes "".
    const json* before = storedPartner(stored, partner["code"]);
    for (auto key : kPartnerSecrets)
      partner[std::string(key)] = secretOf(entry, before ? *before : json(), key);
    out.push_back(std::move(partner));
  }
  return out;
}

}  // namespace

json maskedSettings(const json& stored) {
  if (!stored.is_object()) return json::object();
  // Starts from a copy so non-secret fields pass through unchanged. Only secret keys that are
  // present get masked.
  json out = stored;
  for (auto key : kSecrets)
    if (out.contains(std::string(key))) out[std::string(key)] = maskedValue(stored, key);
  if (out.contains("useChannels") && out["useChannels"].is_array())
    for (auto& entry : out["useChannels"])
      if (entry.is_object())
        for (auto key : kPartnerSecrets) entry[std::string(key)] = maskedValue(entry, key);
  return out;
}

json mergedSettings(const json& stored, const json& sent) {
  if (!sent.is_object()) throw err::badParam("参数格式错误: data");
  json out = json::object();
  // A missing useMode means cainiao; any value other than the two modes is refused.
  auto mode = checkedText(sent.value("useMode", json("cainiao")), "useMode");
  if (mode != "cainiao" && mode != "kd100") throw err::badParam("参数格式错误: useMode");
  out["useMode"] = mode;
  for (auto key : kFlags) {
    auto value = sent.value(std::string(key), json(nullptr));
    if (!value.is_null() && !value.is_boolean())
      throw err::badParam("参数格式错误: " + std::string(key));
    if (value.is_boolean()) out[std::string(key)] = value;
  }
  // Each secret is always written, as "" when neither sent nor stored.
  for (auto key : kSecrets) out[std::string(key)] = secretOf(sent, stored, key);
  // When the token came from an authorisation, its end stays known until the token changes.
  if (stored.is_object() && stored.value("cnToken", json("")) == out["cnToken"] &&
      stored.contains("cnTokenExpires"))
    out["cnTokenExpires"] = stored["cnTokenExpires"];
  // Partner accounts are rebuilt from the sent list, so a stored account that is not sent again is
  // dropped.
  out["useChannels"] = mergedPartners(stored, sent.value("useChannels", json(nullptr)));
  return out;
}

settings::SecretGroup courierSecretGroup() {
  return {kSettingGroup, maskedSettings, mergedSettings};
}

std::string courierToken(store::Connection& conn, const std::string& companyId) {
  auto group = settings::settingGroup(conn, companyId, kSettingGroup);
  auto token = group.value("cnToken", json(""));
  // A stored token that is not a string reads as "".
  return token.is_string() ? token.get<std::string>() : std::string();
}

void storeCourierToken(store::Connection& conn, const std::string& companyId,
                       const std::string& token, int64_t expiresMs, int64_t nowMs) {
  // Reads the whole group and writes it back, so other settings stay. useMode gets cainiao only
  // when it was never set.
  auto group = settings::settingGroup(conn, companyId, kSettingGroup);
  group["cnToken"] = token;
  group["cnTokenExpires"] = expiresMs;
  if (!group.contains("useMode")) group["useMode"] = "cainiao";
  settings::storeSettingGroup(conn, companyId, kSettingGroup, group, nowMs);
}

}  // namespace pelor::delivery
