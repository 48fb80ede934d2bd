#pragma once
// Action table of the settings area.
#include "actions/action_table.h"

namespace pelor::settings {

void registerSettingsActions(actions::ActionTable& table);

}  // namespace pelor::settings
