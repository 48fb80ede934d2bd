#pragma once
// The administration area: members and their logins, roles, departments, the company profile
// and the data reset. Every action but the lists pickers read is for the creator and
// administrators (the reset for the creator alone).
#include "actions/action_table.h"
#include "scenes/scene_service.h"

namespace pelor::admin {

void registerAdminActions(actions::ActionTable& table);
// The scene a member's phone completes to bind its own login ("mbbind").
void registerAdminScenes(scenes::SceneService& scenes);

// Pieces of the table, one file each.
void registerCompanyActions(actions::ActionTable& table);
void registerResetActions(actions::ActionTable& table);

}  // namespace pelor::admin
