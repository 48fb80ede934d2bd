#pragma once
// Action tables of the cloud functions, one registration function per area.
#include "actions/action_table.h"

namespace pelor::actions {

// What a company made by a registration starts with; app/ hands in the areas' seeds
// (app/new_company.h), which stand above this layer.
using CompanySeed = void (*)(store::Connection& conn, const std::string& companyId, int64_t nowMs);

void registerUserActions(ActionTable& table);
void registerLoginActions(ActionTable& table, CompanySeed seedCompany);
void registerCommonActions(ActionTable& table);
void registerMenuActions(ActionTable& table);
void registerFileActions(ActionTable& table);

}  // namespace pelor::actions
