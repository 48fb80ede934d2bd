#pragma once
// Action table of the settings area.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "actions/action_table.h"
#include "settings/setting_groups.h"
#include "store/database.h"

namespace pelor::settings {

// The column theme the company stored under `name` ("salesOrdersForm", …), or nothing.
std::optional<nlohmann::json> storedTheme(store::Connection& conn, const std::string& companyId,
                                          const std::string& name);
// The read storedTheme makes, for a caller that sends it ahead (see store::Connection::readAhead).
store::Statement themeRead(const std::string& companyId, const std::string& name);

void registerSettingsActions(actions::ActionTable& table, const SecretGroups& secretGroups);
// Pieces of it, one file each: system/setting/* and system/pending/*.
void registerSettingActions(actions::ActionTable& table, const SecretGroups& secretGroups);
void registerPendingActions(actions::ActionTable& table);

}  // namespace pelor::settings
