#pragma once
// Who a signed-in user is inside one company: membership, role and permission codes.
// Read from the database on every call, so a changed right takes effect at once.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "store/database.h"

namespace pelor::company {

// The codes a member holds, read like a set. Members whose roles and rights read alike share
// one copy, so a call does not copy hundreds of codes.
class HeldCodes {
 public:
  HeldCodes() : set_(std::make_shared<const catalog::PermissionSet>()) {}
  HeldCodes(catalog::PermissionSet set)
      : set_(std::make_shared<const catalog::PermissionSet>(std::move(set))) {}
  explicit HeldCodes(std::shared_ptr<const catalog::PermissionSet> set) : set_(std::move(set)) {}
  std::size_t count(const std::string& code) const { return set_->count(code); }
  bool contains(const std::string& code) const { return set_->contains(code); }
  auto begin() const { return set_->begin(); }
  auto end() const { return set_->end(); }
  std::size_t size() const { return set_->size(); }
  operator const catalog::PermissionSet&() const { return *set_; }
  bool operator==(const catalog::PermissionSet& other) const { return *set_ == other; }

 private:
  std::shared_ptr<const catalog::PermissionSet> set_;
};

struct MemberContext {
  std::string companyId;
  std::string companyName;
  nlohmann::json companyDoc;
  std::string memberId;
  std::string memberName;
  std::string role;  // "creator", "admin" or "user"
  std::vector<std::string> roleIds;
  HeldCodes permissions;
  bool allRights() const { return role == "creator" || role == "admin"; }
  bool holdsAny(const std::vector<std::string>& codes) const;
  // The company record merged with the membership, as the page's `companyInfo`.
  nlohmann::json toJson() const;
  // The company record as printed documents show it: its profile, `_id` and `name`.
  nlohmann::json profileJson() const;
};

// The member's context in `companyId`; throws "uni-id-company-member-failed" when the user is
// not an active member there, and the not-in-app error when the member may not use the PC.
MemberContext loadContext(store::Connection& conn, const std::string& userId,
                          const std::string& companyId);
// The same read in two halves, for a caller that sends it along with other statements: the
// statement, for a user named by `user` (SQL answering the user's id, with its parameters),
// and the context made from its rows, `userId` being the id `user` answered.
store::Statement contextStatement(const store::Statement& user, const std::string& companyId);
MemberContext contextOf(const store::Rows& rows, const std::string& userId,
                        const std::string& companyId);

// Codes of the enabled roles ∪ the member's own rights, with "all-price" expanded.
catalog::PermissionSet resolvePermissions(const std::vector<std::string>& roleCodes,
                                          const std::vector<std::string>& memberCodes);
std::string roleOf(bool isCreator, const std::vector<std::string>& roleIds);

// Active companies of the user, oldest membership first.
std::vector<std::string> companiesOf(store::Connection& conn, const std::string& userId);

}  // namespace pelor::company
