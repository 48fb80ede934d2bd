#include "app/demo_seed.h"

#include "accounts/user_store.h"
#include "app/new_company.h"
#include "catalog/catalog.h"
#include "company/company_store.h"

namespace pelor {
namespace {

// The clerk holds the sales area and the codes of the sales-order menu, as the catalogue
// lists them; every warehouse and price, as a new member does; and the company's customers, so
// that the clerk can sell to those the owner keeps.
std::vector<std::string> clerkCodes() {
  std::vector<std::string> codes{"all-wh", "all-price", "query-store-all"};
  for (const auto& menu : catalog::permission_catalogue()["menus"]) {
    auto id = menu.value("menu_id", "");
    if (id != "m-sales-index" && id != "m-sales-create") continue;
    for (const auto& code : menu["permissions"]) codes.push_back(code.get<std::string>());
  }
  return codes;
}

std::string ensureUser(store::Connection& conn, const std::string& username,
                       const std::string& nickname, const std::string& passwordHash, int64_t now) {
  if (auto id = accounts::userIdByUsername(conn, username)) return *id;
  accounts::NewUser user{username, "", passwordHash, nickname};
  user.usernameConfirmed = true;
  return accounts::createUser(conn, user, now);
}

std::string ensureCompany(store::Connection& conn, const std::string& name,
                          const std::string& creatorUid, const std::string& creatorName,
                          int64_t now) {
  auto id = company::companyByName(conn, creatorUid, name);
  if (!id) {
    id = company::createCompany(conn, name, creatorUid, now);
    company::addMember(conn, {*id, creatorUid, creatorName, "", {}, {}}, now);
  }
  // Also on every start, so demo folders made before a default existed receive it.
  seedNewCompany(conn, *id, now);
  return *id;
}

void ensureMember(store::Connection& conn, const company::NewMember& member, int64_t now) {
  if (conn.queryOne("SELECT 1 AS x FROM member WHERE company_id = ? AND user_id = ?",
                    {member.companyId, member.userId}))
    return;
  company::addMember(conn, member, now);
}

}  // namespace

void seedDemo(store::Database& db, const accounts::PasswordHasher& hasher, const Clock& clock,
              const std::string& password) {
  // Hashed before the transaction, as everywhere: slow work never holds the write lock.
  auto passwordHash = password.empty() ? std::string() : hasher.hash(password);
  auto conn = db.acquire();
  store::inTransaction(*conn, store::Connection::TxMode::Write, [&] {
    auto now = clock.nowMs();
    auto demo = ensureUser(*conn, "demo", "演示老板", passwordHash, now);
    auto clerk = ensureUser(*conn, "demo-clerk", "演示店员", passwordHash, now);
    // The branch belongs to an owner who never signs in (no password).
    auto branchOwner = ensureUser(*conn, "demo-branch", "分公司负责人", "", now);

    auto head = ensureCompany(*conn, "演示公司", demo, "演示老板", now);
    auto branch = ensureCompany(*conn, "演示分公司", branchOwner, "分公司负责人", now);
    ensureMember(*conn, {branch, demo, "演示老板", "", {"manager-admin"}, {}}, now);
    ensureMember(*conn, {head, clerk, "演示店员", "", {}, clerkCodes()}, now);
    if (!accounts::defaultCompanyOf(*conn, demo))
      accounts::setDefaultCompany(*conn, demo, head, now);
    if (!accounts::defaultCompanyOf(*conn, clerk))
      accounts::setDefaultCompany(*conn, clerk, head, now);
  });
}

}  // namespace pelor
