#pragma once
// A company's named setting groups as other areas read and keep them (system/setting/* is the
// page's way to them).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "store/database.h"

namespace pelor::settings {

// A group holding secrets, kept by an area above this one (the courier settings): what the page
// may see of the stored group, and what to store from what the page sent, where a masked secret
// keeps the stored one. app/ hands them in when it registers the actions (app/tables.cpp).
struct SecretGroup {
  std::string name;
  nlohmann::json (*masked)(const nlohmann::json& stored);
  nlohmann::json (*merged)(const nlohmann::json& stored, const nlohmann::json& sent);
};
using SecretGroups = std::vector<SecretGroup>;

// The stored group, an object; {} when it was never saved or is unreadable.
nlohmann::json settingGroup(store::Connection& conn, const std::string& companyId,
                            const std::string& name);
void storeSettingGroup(store::Connection& conn, const std::string& companyId,
                       const std::string& name, const nlohmann::json& data, int64_t nowMs);

}  // namespace pelor::settings
