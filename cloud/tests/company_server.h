#pragma once
// One real server per suite and, for each test, a company of its own in the server's database:
// the owner signed in, the seeded defaults (a warehouse among them) and a goods counted in 瓶.
// Calls go over HTTP as the page sends them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "accounts/session_service.h"
#include "accounts/user_store.h"
#include "app/new_company.h"
#include "company/company_store.h"
#include "core/crypto.h"
#include "goods/goods_store.h"
#include "running_server.h"

namespace pelor::fixture {

class CompanyServer : public ::testing::Test {
 protected:
  static inline std::unique_ptr<Server> server;
  static void SetUpTestSuite() { server = std::make_unique<Server>(); }
  static void TearDownTestSuite() {
    EXPECT_EQ(server->stop(), 0);
    server.reset();
  }

  SystemClock clock;
  std::unique_ptr<store::Database> db = server->db();
  std::string company, owner, ownerMid, warehouse, goods;
  httplib::Client client{"127.0.0.1", server->port};

  void SetUp() override {
    auto conn = db->acquire();
    auto now = clock.nowMs();
    auto ownerUid = user(*conn, "owner");
    company = company::createCompany(*conn, "测试公司", ownerUid, now);
    ownerMid = company::addMember(*conn, {company, ownerUid, "Owner", "", {}, {}}, now);
    seedNewCompany(*conn, company, now);
    owner = accounts::SessionService(clock).issue(*conn, ownerUid).token;
    warehouse =
        conn->queryOne("SELECT _id FROM warehouse WHERE company_id = ?", {company})->text("_id");
    goods::GoodsInput in;
    in.name = "可乐";
    in.unit = "瓶";
    in.units = {{"瓶", 1000}};
    in.skus.push_back({"", {}, "瓶", 1000, {}, "", "", 0});
    goods = goods::writeGoods(*conn, company, "", in, now).id;
  }

  // A user of a name no other test takes.
  std::string user(store::Connection& conn, const std::string& name) {
    return accounts::createUser(conn, {name + "-" + crypto::randomHex(4), "", "", name},
                                clock.nowMs());
  }
  // A member holding `codes`, signed in; its member id goes to `mid` when asked.
  std::string member(const std::string& name, std::vector<std::string> codes,
                     std::string* mid = nullptr) {
    auto conn = db->acquire();
    auto uid = user(*conn, name);
    auto id =
        company::addMember(*conn, {company, uid, name, "", {}, std::move(codes)}, clock.nowMs());
    if (mid) *mid = id;
    return accounts::SessionService(clock).issue(*conn, uid).token;
  }

  // The inner answer {code, message, data} of a pelor-app call.
  nlohmann::json call(const std::string& action, const nlohmann::json& data,
                      const std::string& token) {
    auto res = client.Post(
        "/fn/pelor-app", {{"token", token}},
        nlohmann::json{{"action", action}, {"data", data}, {"companyId", company}}.dump(),
        "application/json");
    if (!res) return {{"code", "no answer"}};
    if (res->status != 200) return {{"code", res->status}};
    return nlohmann::json::parse(res->body)["data"];
  }
};

}  // namespace pelor::fixture
