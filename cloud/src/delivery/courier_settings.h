#pragma once
// The company's courier settings, kept as the setting group "deliver": the Cainiao token, the
// second platform's keys and the courier partner accounts. Secrets reach the page masked, and
// a masked value sent back keeps what is stored, so no answer carries one in clear.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "settings/setting_groups.h"
#include "store/database.h"

namespace pelor::delivery {

inline constexpr const char* kSettingGroup = "deliver";
inline constexpr const char* kMask = "******";

// The stored settings as the page may see them: each secret replaced by kMask (or "").
nlohmann::json maskedSettings(const nlohmann::json& stored);
// The settings to store from what the page sent: its fields checked and whitelisted, each
// masked secret taken from `stored` (partner accounts matched by courier code). Refuses a
// malformed field.
nlohmann::json mergedSettings(const nlohmann::json& stored, const nlohmann::json& sent);

// The group as the settings actions guard it (what app/ hands them).
settings::SecretGroup courierSecretGroup();

// The company's Cainiao token, "" when none.
std::string courierToken(store::Connection& conn, const std::string& companyId);
// Keeps a token obtained by an authorisation, with when it expires.
void storeCourierToken(store::Connection& conn, const std::string& companyId,
                       const std::string& token, int64_t expiresMs, int64_t nowMs);

}  // namespace pelor::delivery
