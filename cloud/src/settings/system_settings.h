#pragma once
// The settings page's option groups (catalog/setting-groups.json): what a save of one may hold,
// and each option as the server obeys it. The areas that obey an option read it here.
#include <nlohmann/json.hpp>
#include <string>

#include "store/database.h"

namespace pelor::settings {

// The group to store from what the page sent. Refused "设置分组不存在" for a group the page does
// not have, "设置项不存在: <option>" for an option its group does not have, and
// "设置值无效: <option>" for a value of the wrong type or outside the option's values.
nlohmann::json checkedGroup(const std::string& name, const nlohmann::json& sent);
// Whether `name` is one of the settings page's groups.
bool isPageGroup(const std::string& name);
// A stored page group as the server obeys it: each option read as its type (a flag stored as 1
// is on, a method stored as "2" is 2); what cannot be read is left out, so its default applies.
// A group stored before saves were checked may hold anything.
nlohmann::json obeyedGroup(const std::string& name, const nlohmann::json& stored);
// One option of the company as the server obeys it: as stored, else its default.
nlohmann::json settingOption(store::Connection& conn, const std::string& companyId,
                             const std::string& group, const std::string& option);

}  // namespace pelor::settings
