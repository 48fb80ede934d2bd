#pragma once
// The ground of the area suites: a fresh database, the action tables a suite registers, and a
// company ("Shop") as registration makes it, whose owner and members are signed in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "app/new_company.h"
#include "area_calls.h"
#include "company/company_store.h"
#include "fixture.h"

namespace pelor::fixture {

class ShopSuite : public ::testing::Test {
 protected:
  Fixture f;
  actions::ActionTable table;  // the actions a suite calls, registered in its SetUp
  actions::Dispatcher dispatcher{f.db, f.services};
  std::string shop, ownerMid, ownerToken;
  AreaCalls area{dispatcher, table, shop, ownerToken};

  // The shop, its owner "owner" (named Owner) signed in, seeded as a registration seeds it.
  void openShop() {
    auto conn = f.db.acquire();
    auto owner = accounts::createUser(*conn, {"owner", "", "", "Owner"}, f.clock.now);
    shop = company::createCompany(*conn, "Shop", owner, f.clock.now);
    ownerMid = company::addMember(*conn, {shop, owner, "Owner", "", {}, {}}, f.clock.now);
    seedNewCompany(*conn, shop, f.clock.now);
    ownerToken = f.services.sessions.issue(*conn, owner).token;
  }

  // A member of the shop named `name` holding `rights`, signed in as `login`: its token, and its
  // member id in `mid` when asked.
  std::string member(const std::string& login, const std::string& name,
                     const std::vector<std::string>& rights, std::string* mid = nullptr) {
    return f.memberToken(shop, login, name, rights, mid);
  }

  nlohmann::json call(const std::string& action, const nlohmann::json& data,
                      const std::string& token = "") {
    return area.call(action, data, token);
  }
  nlohmann::json ok(const std::string& action, const nlohmann::json& data,
                    const std::string& token = "") {
    return area.ok(action, data, token);
  }
};

}  // namespace pelor::fixture
