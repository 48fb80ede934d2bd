#pragma once
// Action tables of the cloud functions, one registration function per area.
#include "actions/action_table.h"

namespace pelor::actions {

void registerUserActions(ActionTable& table);
void registerLoginActions(ActionTable& table);
void registerCommonActions(ActionTable& table);
void registerMenuActions(ActionTable& table);

}  // namespace pelor::actions
