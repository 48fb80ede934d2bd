#pragma once
// A company's named setting groups as other areas read and keep them (system/setting/* is the
// page's way to them).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "store/database.h"

namespace pelor::settings {

// The stored group, an object; {} when it was never saved or is unreadable.
nlohmann::json settingGroup(store::Connection& conn, const std::string& companyId,
                            const std::string& name);
void storeSettingGroup(store::Connection& conn, const std::string& companyId,
                       const std::string& name, const nlohmann::json& data, int64_t nowMs);

}  // namespace pelor::settings
