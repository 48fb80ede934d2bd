#pragma once
// Action table of the settings area.
#include "actions/action_table.h"

namespace pelor::settings {

void registerSettingsActions(actions::ActionTable& table);
// Pieces of it, one file each: system/setting/* and system/pending/*.
void registerSettingActions(actions::ActionTable& table);
void registerPendingActions(actions::ActionTable& table);

}  // namespace pelor::settings
