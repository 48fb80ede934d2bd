// The settings page's option groups through the dispatcher: a save holds only the page's options,
// each of its type and among its values; a group stored before saves were checked reads as the
// server obeys it, and the page's own save of it still goes through.
#include <gtest/gtest.h>

#include <limits>

#include "catalog/catalog.h"
#include "settings/settings_actions.h"
#include "shop_suite.h"
#include "stock/ledger.h"

using namespace pelor;
using nlohmann::json;

namespace {

class SettingsTest : public fixture::ShopSuite {
 protected:
  void SetUp() override {
    settings::registerSettingsActions(table, {});
    openShop();
  }

  json save(const std::string& group, const json& data) {
    return call("system/setting/saveSettingData", {{"name", group}, {"data", data}});
  }
  json shown(const std::string& group) {
    return ok("system/setting/getSettings", {{"names", {group}}})[0]["data"];
  }
  // Stores a group as it is, as saves did before they were checked.
  void storeRaw(const std::string& group, const json& data) {
    f.db.acquire()->execute(
        "INSERT INTO setting (company_id, kind, name, data, update_time) VALUES (?, 'setting', ?, "
        "?, 0)",
        {shop, group, data.dump()});
  }
  stock::ledger::Policy policy() {
    auto conn = f.db.acquire();
    return stock::ledger::policyOf(*conn, shop);
  }
};

TEST_F(SettingsTest, ASaveHoldsOnlyThePagesOptionsOfTheirTypeAndValues) {
  ASSERT_EQ(save("global", {{"costCaclType", 3}})["code"], 0);
  ASSERT_EQ(save("stock", {{"disableZeroStockOut", true}})["code"], 0);
  struct Case {
    const char* group;
    json data;
    const char* message;
  } cases[] = {
      {"global", {{"costCaclType", 9}}, "设置值无效: costCaclType"},
      {"global", {{"costCaclType", "x"}}, "设置值无效: costCaclType"},
      {"global", {{"costCaclType", "2"}}, "设置值无效: costCaclType"},  // no radio takes a text
      {"global", {{"costCaclType", 4294967298}}, "设置值无效: costCaclType"},  // 2^32 + 2
      {"global", {{"costCaclType", nullptr}}, "设置值无效: costCaclType"},
      {"stock", {{"disableZeroStockOut", "yes"}}, "设置值无效: disableZeroStockOut"},
      {"stock", {{"disableZeroStockOut", 1}}, "设置值无效: disableZeroStockOut"},
      {"stock", {{"disableZeroStockOut", false}, {"zzz", 1}}, "设置项不存在: zzz"},
      {"purchase", {{"anything", true}}, "设置项不存在: anything"},
      {"zzz", json::object(), "设置分组不存在"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(save(c.group, c.data)["message"], c.message) << c.group << " " << c.data.dump();
  EXPECT_EQ(shown("global"), json({{"costCaclType", 3}}));
  EXPECT_EQ(shown("stock"), json({{"disableZeroStockOut", true}}));
  EXPECT_TRUE(policy().refuseNegative);
  EXPECT_EQ(policy().costMethod, 3);
}

// The page saves a group whole: its defaults overlaid by what the group shows.
TEST_F(SettingsTest, EveryGroupThePageSavesGoesThroughEvenOverWhatWasStoredUnchecked) {
  storeRaw("global", {{"costCaclType", 4294967298}});  // was costed as 2, 最后进货价
  storeRaw("stock", {{"disableZeroStockOut", "yes"}, {"zzz", 1}});
  storeRaw("sales", {{"enableGiftZeroCost", 1}});  // a flag the server has always taken as on
  EXPECT_EQ(policy().costMethod, 1);
  EXPECT_FALSE(policy().refuseNegative);
  EXPECT_EQ(shown("global"), json::object());
  EXPECT_EQ(shown("stock"), json::object());
  EXPECT_EQ(shown("sales"), json({{"enableGiftZeroCost", true}}));
  for (const auto& [group, options] : catalog::setting_groups().items()) {
    json page = json::object();
    for (const auto& [key, option] : options.items()) page[key] = option["default"];
    page.update(shown(group));
    EXPECT_EQ(save(group, page)["code"], 0) << group << " " << page.dump();
  }
  EXPECT_EQ(shown("stock"), json({{"disableZeroStockOut", false}}));
}

}  // namespace
