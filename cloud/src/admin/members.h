#pragma once
// The company's members as the administration keeps them: their record, departments, roles,
// own rights and login account, and the organization/member/* actions.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "actions/action_table.h"
#include "scenes/scene_service.h"
#include "store/database.h"

namespace pelor::admin {

// A live member of the caller's company, as stored.
struct MemberRecord {
  std::string id;
  std::string userId;  // "" without a login
  std::string name;
  int64_t state = 1;
  int64_t userState = 1;
  nlohmann::json doc;  // work_no, position, gender, remark, user_origin
};
std::optional<MemberRecord> findMember(store::Connection& conn, const std::string& companyId,
                                       const std::string& memberId);
// The creator's and the caller's own memberships may not be deleted, disabled or unbound: the
// company would lose its owner, the caller the page he is using.
bool isProtected(store::Connection& conn, const std::string& companyId, const MemberRecord& member,
                 const std::string& callerUserId);
// How the login came: "custom" (made by an administrator, who may reset it) or "bind" (the
// member's own account).
std::string loginOrigin(const MemberRecord& member);

void registerMemberActions(actions::ActionTable& table);
// organization/member/saveAccount and updateAccount.
void registerMemberAccountActions(actions::ActionTable& table);
// Binds the login that confirmed a "mbbind" scene on the phone to the member the scene names.
void bindByScan(scenes::SceneService& scenes);

}  // namespace pelor::admin
