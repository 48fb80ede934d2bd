/*
 * Puts every piece of the administration's action table in one registration, and binds the scan
 * scene that members complete on their phones.
 */
#include "admin/admin_actions.h"

#include "admin/departments.h"
#include "admin/members.h"
#include "admin/roles.h"

namespace pelor::admin {

void registerAdminActions(actions::ActionTable& table) {
  registerMemberActions(table);
  registerRoleActions(table);
  registerDepartmentActions(table);
  registerCompanyActions(table);
  registerResetActions(table);
}

void registerAdminScenes(scenes::SceneService& scenes) { bindByScan(scenes); }

}  // namespace pelor::admin
