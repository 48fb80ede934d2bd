// Printer records, cloud print jobs and the company's templates through the dispatcher: who may
// read and change them, the checks of a save, the device key that is never answered and survives
// an edit, a cloud printer bound by its printed code, jobs stored once and listed, templates that
// never carry script, and lists with and without paging.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>

#include "accounts/user_store.h"
#include "actions/dispatcher.h"
#include "area_calls.h"
#include "catalog/catalog.h"
#include "company/company_store.h"
#include "core/ids.h"
#include "fixture.h"
#include "printing/printing_actions.h"
#include "printing/template_safety.h"

using namespace pelor;
using nlohmann::json;

namespace {

// Builds its own world instead of a shop suite: two companies, Shop and Other, and four users.
// Member order matters here, because dispatcher is built from f, which is declared before it.
class PrintingTest : public ::testing::Test {
 protected:
  fixture::Fixture f;
  actions::ActionTable table;
  actions::Dispatcher dispatcher{f.db, f.services};
  std::string shop, other, ownerToken, clerkToken, printerToken, strangerToken;
  std::map<std::string, std::string> printedCodes;  // device → the code it printed
  fixture::AreaCalls area{dispatcher, table, shop, ownerToken};

  // The registration takes a callback that receives each device's verification code; the test
  // records it in printedCodes so the Cainiao test can type the code back.
  void SetUp() override {
    printing::registerPrintingActions(table,
                                      [this](const std::string& device, const std::string& code) {
                                        printedCodes[device] = code;
                                      });
    auto conn = f.db.acquire();
    auto owner = accounts::createUser(*conn, {"owner", "", "", "Owner"}, f.clock.now);
    auto clerk = accounts::createUser(*conn, {"clerk", "", "", "Clerk"}, f.clock.now);
    auto stranger = accounts::createUser(*conn, {"stranger", "", "", "Stranger"}, f.clock.now);
    auto seller = accounts::createUser(*conn, {"seller", "", "", "Seller"}, f.clock.now);
    shop = company::createCompany(*conn, "Shop", owner, f.clock.now);
    other = company::createCompany(*conn, "Other", stranger, f.clock.now);
    // Owner and clerk join Shop with no rights, stranger joins only Other, and seller joins Shop
    // with sales-orders-print.
    company::addMember(*conn, {shop, owner, "Owner", "", {}, {}}, f.clock.now);
    company::addMember(*conn, {shop, clerk, "Clerk", "", {}, {}}, f.clock.now);
    company::addMember(*conn, {other, stranger, "Stranger", "", {}, {}}, f.clock.now);
    company::addMember(*conn, {shop, seller, "Seller", "", {}, {"sales-orders-print"}},
                       f.clock.now);
    // printerToken is the seller's session, the member who may print without being an admin.
    printerToken = f.services.sessions.issue(*conn, seller).token;
    ownerToken = f.services.sessions.issue(*conn, owner).token;
    clerkToken = f.services.sessions.issue(*conn, clerk).token;
    strangerToken = f.services.sessions.issue(*conn, stranger).token;
  }

  // call returns the whole answer with its code, which the refusal checks read; ok is used where
  // success is expected and gives the answer's data.
  json call(const std::string& action, const json& data, const std::string& token = "") {
    return area.call(action, data, token);
  }
  json ok(const std::string& action, const json& data, const std::string& token = "") {
    return area.ok(action, data, token);
  }
  // The defaults describe an enabled cloud-trans printer keyed k-secret, and fields overrides them
  // key by key. save({}) passes a null json, which the is_object check skips. The saved printer's
  // _id is returned.
  std::string save(const json& fields, const std::string& id = "") {
    json data = {{"name", "前台打印"}, {"type", "cloud-trans"},   {"serverUrl", "wss://relay"},
                 {"deviceId", "A1"},   {"deviceKey", "k-secret"}, {"state", 1}};
    if (fields.is_object()) data.update(fields);
    return ok("system/printer/savePrinter", {{"id", id}, {"data", data}, {"version", "v2"}})["_id"];
  }
  // The device key is read from the table because no action ever answers it; the row is
  // dereferenced without a check, so id must exist.
  std::string storedKey(const std::string& id) {
    auto conn = f.db.acquire();
    return conn->queryOne("SELECT device_key FROM printer WHERE _id = ?", {id})->text("device_key");
  }
};

// The print preview connects to a printer's service address and prints on its device: those
// are for members who print (and admins); anyone else's picker shows the printer's name.
TEST_F(PrintingTest, MembersReadPrintersOnlyAdminsChangeThem) {
  auto id = save({});
  // The clerk has no print right and sees only the name and type; seller prints and also sees the
  // service address and device id, in both the list and the single read.
  for (const auto& [token, reaches] : {std::pair{clerkToken, false}, {printerToken, true}}) {
    auto rows = ok("system/printer/listPrinter", {{"state", 1}}, token);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"], "前台打印");
    EXPECT_EQ(rows[0]["type"], "cloud-trans");
    auto one = ok("system/printer/getPrinter", {{"printerId", id}}, token);
    for (const auto& row : {rows[0], one}) {
      EXPECT_EQ(row.value("serverUrl", ""), reaches ? "wss://relay" : "") << reaches;
      EXPECT_EQ(row.value("deviceId", ""), reaches ? "A1" : "") << reaches;
    }
  }
  EXPECT_EQ(call("system/printer/savePrinter", {{"id", id}, {"data", {{"name", "x"}}}},
                 clerkToken)["code"],
            403);
  EXPECT_EQ(call("system/printer/deletePrinter", {{"printerId", id}}, clerkToken)["code"], 403);
  // Another company's member reaches nothing of this one.
  EXPECT_EQ(call("system/printer/listPrinter", {}, strangerToken)["code"],
            "uni-id-company-member-failed");
  // Bound to Other, the stranger's own list is empty, and Shop's printer id is refused rather than
  // read or deleted.
  fixture::AreaCalls theirs{dispatcher, table, other, strangerToken};
  EXPECT_TRUE(theirs.ok("system/printer/listPrinter", {}).empty());
  EXPECT_EQ(theirs.call("system/printer/getPrinter", {{"printerId", id}})["code"], "biz-refused");
  EXPECT_EQ(theirs.call("system/printer/deletePrinter", {{"printerId", id}})["code"],
            "biz-refused");
}

TEST_F(PrintingTest, TheDeviceKeyIsNeverAnsweredAndAnEmptyOneKeepsTheStored) {
  auto id = save({});
  // Neither the device key nor a verification code appears in any row of the list.
  for (const auto& row : ok("system/printer/listPrinter", {})) {
    EXPECT_FALSE(row.contains("deviceKey"));
    EXPECT_FALSE(row.contains("verifyCode"));
  }
  // A cloud-trans printer answers its detail as an empty object, still without the key.
  auto one = ok("system/printer/getPrinter", {{"printerId", id}, {"data", {{"detail", true}}}});
  EXPECT_FALSE(one.contains("deviceKey"));
  EXPECT_EQ(one["detail"], json::object());
  // An empty deviceKey leaves k-secret stored while the name and address change in the same save.
  save({{"name", "后台打印"}, {"deviceKey", ""}, {"serverUrl", "wss://relay2"}}, id);
  EXPECT_EQ(storedKey(id), "k-secret");
  EXPECT_EQ(ok("system/printer/getPrinter", {{"printerId", id}})["serverUrl"], "wss://relay2");
  // A non-empty key replaces the stored one.
  save({{"deviceKey", "k-new"}}, id);
  EXPECT_EQ(storedKey(id), "k-new");
}

TEST_F(PrintingTest, BadSavesAreRefusedAndWriteNothing) {
  // The base has a valid name, type and ws address, so each case below fails on its own change
  // alone.
  const json base = {{"name", "打印"}, {"type", "cloud-trans"}, {"serverUrl", "ws://127.0.0.1:1"}};
  auto refused = [&](const json& change, const std::string& id = "") {
    auto data = base;
    if (change.is_object()) data.update(change);
    return call("system/printer/savePrinter", {{"id", id}, {"data", data}})["code"];
  };
  // Names run from 1 to 20 characters and remarks to 200; the type must be one of the known texts,
  // the address a ws URL without spaces, and state 0 or 1.
  EXPECT_EQ(refused({{"name", ""}}), "invalid-param");
  EXPECT_EQ(refused({{"name", std::string(21, 'a')}}), "invalid-param");
  EXPECT_EQ(refused({{"type", "local"}}), "invalid-param");
  EXPECT_EQ(refused({{"type", 3}}), "invalid-param");
  EXPECT_EQ(refused({{"serverUrl", "http://x"}}), "invalid-param");
  EXPECT_EQ(refused({{"serverUrl", "ws:// x"}}), "invalid-param");
  EXPECT_EQ(refused({{"state", 2}}), "invalid-param");
  EXPECT_EQ(refused({{"remark", std::string(201, 'r')}}), "invalid-param");
  // An lk-cloud-print device key longer than 32 characters is refused.
  EXPECT_EQ(refused({{"type", "lk-cloud-print"}, {"deviceKey", std::string(33, 'k')}}),
            "invalid-param");
  // Saving over the reserved id "default" or an unknown id is refused, and so is deleting
  // "cainiao-default".
  EXPECT_EQ(refused({}, "default"), "biz-refused");
  EXPECT_EQ(refused({}, "missing"), "biz-refused");
  EXPECT_EQ(call("system/printer/deletePrinter", {{"printerId", "cainiao-default"}})["code"],
            "biz-refused");
  // None of the refused saves left a row behind.
  EXPECT_TRUE(ok("system/printer/listPrinter", {}).empty());
  // A cloud printer keeps no service address.
  auto id = save({{"type", "cloud"}, {"serverUrl", "ws://ignored"}});
  EXPECT_EQ(ok("system/printer/getPrinter", {{"printerId", id}})["serverUrl"], "");
}

TEST_F(PrintingTest, ListsFilterByNameAndStatePagedOrWhole) {
  // Each save is a second later, so 收银台2 is the newest; it is also the one saved with state 0.
  for (int i = 0; i < 3; ++i) {
    f.clock.now += 1000;
    save({{"name", "收银台" + std::to_string(i)}, {"state", i == 2 ? 0 : 1}});
  }
  save({{"name", "仓库"}});
  EXPECT_EQ(ok("system/printer/listPrinter", {}).size(), 4u);
  // The state filter takes "1" as text; it matches 收银台0, 收银台1 and 仓库.
  EXPECT_EQ(ok("system/printer/listPrinter", {{"state", "1"}}).size(), 3u);
  // With pageNo and pageSize, the answer becomes an object with total and data. The keyword
  // matches the three 收银台, disabled one included, and the newest comes first.
  auto page =
      ok("system/printer/listPrinter", {{"pageNo", 1}, {"pageSize", 2}, {"keyword", "收银"}});
  EXPECT_EQ(page["total"], 3);
  ASSERT_EQ(page["data"].size(), 2u);
  EXPECT_EQ(page["data"][0]["name"], "收银台2");
  auto id = page["data"][0]["_id"].get<std::string>();
  ok("system/printer/deletePrinter", {{"printerId", id}});
  // Deleting the same id again is refused because the row is gone.
  EXPECT_EQ(call("system/printer/deletePrinter", {{"printerId", id}})["code"], "biz-refused");
}

TEST_F(PrintingTest, TemplatesAreTheCompanysOwnAllOfThemWithoutPaging) {
  {
    auto conn = f.db.acquire();
    // Each row's values are evaluated left to right, as a braced list guarantees, so create_time
    // is the clock and update_time one more. Each later row is therefore newer.
    for (const auto& [company, name] :
         {std::pair{shop, std::string("送货单")}, {shop, "收据"}, {other, "别家"}})
      conn->execute(
          "INSERT INTO print_template (company_id, _id, name, orders_type, size_type, doc, "
          "create_time, update_time) VALUES (?, ?, ?, ?, 'a4', ?, ?, ?)",
          {company, newId(f.clock.now), name, std::string(R"(["sales"])"),
           std::string(R"({"remark":"r","data":{"panels":[]},"options":{"enable":false}})"),
           f.clock.now++, f.clock.now});
  }
  // Without paging the answer is a plain array of this company's two templates only, newest (收据)
  // first.
  auto all = ok("system/printer/listTemplate", {}, clerkToken);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["name"], "收据");
  // orders_type and the doc's data are stored as JSON text and answered as JSON values.
  EXPECT_EQ(all[0]["orders_type"], json::array({"sales"}));
  EXPECT_EQ(all[0]["data"], json({{"panels", json::array()}}));
  // from "custom" names the company's own templates, so the keyword 送货 leaves one.
  auto page = ok("system/printer/listTemplate",
                 {{"pageNo", 1}, {"pageSize", 10}, {"keyword", "送货"}, {"from", "custom"}});
  EXPECT_EQ(page["total"], 1);
  // Any from other than custom or library is refused.
  EXPECT_EQ(call("system/printer/listTemplate", {{"from", "elsewhere"}})["code"], "invalid-param");
}

TEST_F(PrintingTest, ACainiaoCloudPrinterIsBoundByTheCodeItPrinted) {
  const json form = {{"name", "云打印"}, {"type", "cn-cloud-print"}, {"deviceId", "IMEI-1"}};
  // This local save shadows the fixture's and returns the whole answer, so refusals can be
  // checked.
  auto save = [&](const json& change, const std::string& id = "") {
    auto data = form;
    if (change.is_object()) data.update(change);
    return call("system/printer/savePrinter", {{"id", id}, {"data", data}});
  };
  // A cn-cloud-print save needs a typed verifyCode, and one typed before any was issued is
  // refused.
  EXPECT_EQ(save(json::object())["code"], "invalid-param");            // no code typed
  EXPECT_EQ(save({{"verifyCode", "123456"}})["code"], "biz-refused");  // none issued
  // Only an admin may ask the device to print a code; the clerk is refused.
  EXPECT_EQ(call("system/printer/getPrinterVerifyCode", {{"data", {{"deviceId", "IMEI-1"}}}},
                 clerkToken)["code"],
            403);
  ok("system/printer/getPrinterVerifyCode", {{"data", {{"deviceId", "IMEI-1"}}}});
  // The registered callback has recorded the six-character code printed for IMEI-1.
  ASSERT_EQ(printedCodes["IMEI-1"].size(), 6u);
  EXPECT_EQ(
      call("system/printer/getPrinterVerifyCode", {{"data", {{"deviceId", "IMEI-1"}}}})["code"],
      "biz-refused");  // one a minute
  auto code = printedCodes["IMEI-1"];
  // The wrong code is chosen so that it always differs from the real one.
  auto wrong = std::string(code == "000000" ? "111111" : "000000");
  EXPECT_EQ(save({{"verifyCode", wrong}})["code"], "biz-refused");
  // The refused bind stored no printer.
  EXPECT_TRUE(ok("system/printer/listPrinter", {}).empty());
  auto id = save({{"verifyCode", code}})["data"]["_id"].get<std::string>();
  auto detail = ok("system/printer/getPrinter", {{"printerId", id}, {"data", {{"detail", true}}}});
  // Once bound, the detail reports the device as online.
  EXPECT_EQ(detail["detail"]["status"], "online");
  EXPECT_EQ(detail["detail"]["deviceId"], "IMEI-1");
  // The code is used up; renaming keeps the binding, another device needs its own code.
  EXPECT_EQ(save({{"name", "新名字"}}, id)["code"], 0);
  EXPECT_EQ(save({{"deviceId", "IMEI-2"}, {"verifyCode", code}}, id)["code"], "biz-refused");
  // Ten minutes on, a new code may be requested past the one-a-minute limit.
  f.clock.now += 10 * 60 * 1000;
  ok("system/printer/getPrinterVerifyCode", {{"data", {{"deviceId", "IMEI-1"}}}});
  // Five wrong tries use the code up.
  for (int i = 0; i < 5; ++i) save({{"deviceId", "IMEI-1"}, {"verifyCode", wrong}});
  // After five wrong tries, even the right code is refused.
  EXPECT_EQ(save({{"verifyCode", printedCodes["IMEI-1"]}})["code"], "biz-refused");
}

// Adds two printers written straight into the table, one of each cloud type, each named after its
// type. cloud is bound to IMEI-1 and box to LK-1.
class PrintJobTest : public PrintingTest {
 protected:
  std::string cloud, box;
  const std::string image = "iVBORw0KGgo=";
  void SetUp() override {
    PrintingTest::SetUp();
    auto conn = f.db.acquire();
    // The tuples are copied, but id points at a fixture member, so the generated ids land in cloud
    // and box.
    for (auto [id, type, device] : {std::tuple{&cloud, "cn-cloud-print", "IMEI-1"},
                                    std::tuple{&box, "lk-cloud-print", "LK-1"}}) {
      *id = newId(f.clock.now);
      conn->execute(
          "INSERT INTO printer (company_id, _id, name, type, device_id, create_time, "
          "update_time) VALUES (?, ?, ?, ?, ?, ?, ?)",
          {shop, *id, std::string(type), std::string(type), std::string(device), f.clock.now,
           f.clock.now});
    }
  }
  // Builds an imagePrint job for IMEI-1 whose totalDocumentCount equals the number of documents,
  // numbered from 0. Each document carries the same base64 image text.
  json imageJob(const std::string& taskId, int pages = 1) {
    json documents = json::array();
    for (int i = 0; i < pages; ++i) documents.push_back({{"documentID", i}, {"content", image}});
    return {{"taskId", taskId},         {"printType", "imagePrint"},
            {"firstDocumentNumber", 1}, {"totalDocumentCount", pages},
            {"documents", documents},   {"deviceId", "IMEI-1"}};
  }
  json print(const std::string& printer, const json& job, const std::string& token = "") {
    return call("system/printer/doPrint", {{"printerId", printer}, {"data", job}}, token);
  }
};

TEST_F(PrintJobTest, JobsAreStoredOnceAndListed) {
  // Each job is a second apart, so they sort and fall into time ranges.
  for (auto task : {"job-1", "job-2", "job-3"}) {
    f.clock.now += 1000;
    EXPECT_EQ(print(cloud, imageJob(task), printerToken)["code"], 0) << task;
  }
  // Sent again under the same task id: answered, not printed twice.
  EXPECT_EQ(print(cloud, imageJob("job-3"), printerToken)["code"], 0);
  auto boxJob = imageJob("job-b", 2);
  // A box job's content is an object with the image and its type, and its options name the device,
  // port and driver.
  boxJob["documents"] = {{{"documentID", 1}, {"content", {{"image", image}, {"type", "jpeg"}}}},
                         {{"documentID", 2}, {"content", {{"image", image}, {"type", "jpeg"}}}}};
  boxJob["options"] = {{"deviceId", "LK-1"}, {"devicePort", "USB001"}, {"driverName", "Generic"}};
  EXPECT_EQ(print(box, boxJob)["code"], 0);

  auto jobs = ok("system/printer/getPrinterTasks", {{"printerId", cloud}}, printerToken);
  ASSERT_EQ(jobs.size(), 3u);
  // Jobs come newest first, with the document count and the device they were sent for.
  EXPECT_EQ(jobs[0]["taskId"], "job-3");
  EXPECT_EQ(jobs[0]["documentCount"], 1);
  EXPECT_EQ(jobs[0]["deviceId"], "IMEI-1");
  auto boxJobs = ok("system/printer/getPrinterTasks", {{"printerId", box}});
  ASSERT_EQ(boxJobs.size(), 1u);
  EXPECT_EQ(boxJobs[0]["documentCount"], 2);
  // A time range in company time (UTC+8): 1'800'000'001'000 ms is 2027-01-15 16:00:01.
  auto ranged = [&](const std::string& from, const std::string& to) {
    return ok("system/printer/getPrinterTasks",
              {{"printerId", cloud}, {"data", {{"startTime", from}, {"endTime", to}}}})
        .size();
  };
  // With the jobs one second apart, this two-second window is expected to catch two of them.
  EXPECT_EQ(ranged("2027-01-15 16:00:02", "2027-01-15 16:00:03"), 2u);
  // An empty endTime leaves the range open-ended; nothing was printed after 17:00.
  EXPECT_EQ(ranged("2027-01-15 17:00:00", ""), 0u);
  // A date without a time of day is refused.
  EXPECT_EQ(call("system/printer/getPrinterTasks",
                 {{"printerId", cloud}, {"data", {{"startTime", "2027-01-15"}}}})["code"],
            "invalid-param");
  // The box's devices come from the options of the jobs it was sent, answered as name, port and
  // driver_name.
  EXPECT_EQ(ok("system/printer/getPrinterDevices", {{"printerId", box}}, printerToken),
            json::parse(R"([{"name":"LK-1","port":"USB001","driver_name":"Generic"}])"));
  EXPECT_EQ(call("system/printer/getPrinterDevices", {{"printerId", box}}, clerkToken)["code"], 403)
      << "a device is a printer's own detail";
  // cloud's jobs carried no options, so it has no devices.
  EXPECT_EQ(ok("system/printer/getPrinterDevices", {{"printerId", cloud}}), json::array());
}

TEST_F(PrintJobTest, JobsThatCannotPrintAreRefusedAndStoreNothing) {
  // relay is a cloud-trans printer, which doPrint does not accept.
  auto relay = save({});
  auto job = [&](const json& change) {
    auto j = imageJob("job-x", 2);
    j.update(change);
    return j;
  };
  struct Case {
    const char* what;
    std::string printer;
    json job;
    std::string token;
    json code;
  } cases[] = {
      {"no print right", cloud, imageJob("t"), clerkToken, 403},
      {"another company", cloud, imageJob("t"), strangerToken, "uni-id-company-member-failed"},
      {"unknown printer", "missing", imageJob("t"), "", "biz-refused"},
      {"not a cloud printer", relay, imageJob("t"), "", "biz-refused"},
      {"count differs", cloud, job({{"totalDocumentCount", 3}}), "", "invalid-param"},
      {"no documents", cloud, job({{"documents", json::array()}}), "", "invalid-param"},
      {"not an image", cloud, job({{"documents", {{{"content", "<svg onload=x>"}}}}}), "",
       "invalid-param"},
      {"another device", cloud, job({{"deviceId", "IMEI-9"}}), "", "biz-refused"},
      {"bad print type", cloud, job({{"printType", "htmlPrint"}}), "", "invalid-param"},
      {"no task id", cloud, job({{"taskId", ""}}), "", "invalid-param"},
      {"box image not an object", box, job({{"options", {{"deviceId", "LK-1"}}}}), "",
       "invalid-param"},
      {"box device unknown", box,
       job({{"documents", {{{"content", {{"image", image}}}}}},
            {"totalDocumentCount", 1},
            {"options", {{"deviceId", "LK-9"}}}}),
       "", "biz-refused"},
  };
  // Each case fails with its own code, named by what in the failure output.
  for (const auto& c : cases) EXPECT_EQ(print(c.printer, c.job, c.token)["code"], c.code) << c.what;
  {
    auto conn = f.db.acquire();
    // Disabling the printer directly in the table makes an otherwise valid job refused.
    conn->execute("UPDATE printer SET state = 0 WHERE _id = ?", {cloud});
  }
  EXPECT_EQ(print(cloud, imageJob("t"))["code"], "biz-refused");
  // None of the refused jobs was stored for either printer.
  EXPECT_TRUE(ok("system/printer/getPrinterTasks", {{"printerId", cloud}}).empty());
  EXPECT_TRUE(ok("system/printer/getPrinterTasks", {{"printerId", box}}).empty());
}

// A designer template holding `value` as the field `name` at `place` (a place of
// print-template-fields.json), and the path to it.
std::pair<json, std::string> templateWith(const std::string& place, const std::string& name,
                                          const json& value) {
  // Maps each place to the element type that holds it; at() throws for a place not listed.
  const std::map<std::string, std::string> elementTypes = {
      {"element", "text"},    {"text", "text"},   {"longText", "longText"}, {"html", "html"},
      {"image", "image"},     {"table", "table"}, {"column", "table"},      {"elementType", "text"},
      {"tableType", "table"}, {"fields", "text"}, {"fonts", "text"}};
  // The panel is A4, 210 by 297.
  json panel = {{"width", 210}, {"height", 297}};
  if (place == "panel") {
    panel[name] = value;
    return {{{"panels", {panel}}}, "panels.0." + name};
  }
  json element = {{"options", {{"left", 10}, {"top", 10}}},
                  {"printElementType", {{"title", "元素"}, {"type", elementTypes.at(place)}}}};
  std::string path = "panels.0.printElements.0.";
  // columns is a list of rows of columns, hence the two zeros in the path.
  if (place == "column") {
    json column = {{"title", "名称"}, {"field", "goods_name"}};
    column[name] = value;
    element["options"]["columns"] = {{column}};
    path += "options.columns.0.0." + name;
  } else if (place == "elementType" || place == "tableType") {
    element["printElementType"][name] = value;
    path += "printElementType." + name;
  } else if (place == "fields" || place == "fonts") {
    auto list = place == "fields" ? "fields" : "fontList";
    element["options"][list] = {{{name, value}}};
    path += std::string("options.") + list + ".0." + name;
  } else {
    // Every other place puts the field directly in the element's options.
    element["options"][name] = value;
    path += "options." + name;
  }
  panel["printElements"] = {element};
  return {{{"panels", {panel}}}, path};
}

TEST(TemplateSafety, EveryFieldTheLibraryRunsOrWritesAsHtmlRefusesHostileValues) {
  // The cases file is found at a path set when the tests are built; its rules list allowed and
  // refused values per rule name.
  std::ifstream in(PELOR_PRINT_TEMPLATE_CASES);
  ASSERT_TRUE(in) << PELOR_PRINT_TEMPLATE_CASES;
  const auto cases = json::parse(in).at("rules");
  const auto& table = catalog::print_template_fields();
  // Every field of the catalog's table is tried at every place it may appear, with each value of
  // its rule.
  for (const auto& field : table.at("fields")) {
    const auto name = field.at("name").get<std::string>();
    const auto& rule = cases.at(field.at("rule").get<std::string>());
    for (const auto& place : field.at("in")) {
      for (const auto& value : rule.at("allowed")) {
        auto [data, path] = templateWith(place, name, value);
        EXPECT_EQ(printing::unsafeParts(data), std::vector<std::string>{}) << path << " " << value;
      }
      for (const auto& value : rule.at("refused")) {
        auto [data, path] = templateWith(place, name, value);
        auto unsafe = printing::unsafeParts(data);
        // A refused value must give exactly one unsafe part, and it must lie at or below the
        // field's path.
        EXPECT_TRUE(unsafe.size() == 1 && unsafe[0].starts_with(path)) << path << " " << value;
      }
    }
  }
  // Texts under any other name are plain.
  for (const auto& value : cases.at("plain").at("refused"))
    EXPECT_EQ(printing::unsafeParts(templateWith("text", "tableHeaderBackground", value).first),
              std::vector<std::string>{"panels.0.printElements.0.options.tableHeaderBackground"});
}

// A number the library lays papers out with, written as the JSON `literal`: text, a flag or a
// value out of its field's range turned a text's box NaN and a goods table's pagination endless.
TEST(TemplateSafety, GeometryIsANumberWithinItsFieldsRange) {
  struct Case {
    const char* place;
    const char* field;
    const char* literal;
    bool refused;
  } cases[] = {
      {"element", "transform", R"("x")", true},
      {"element", "height", R"("x")", true},
      {"element", "height", R"("12")", true},
      {"element", "top", R"("NaN")", true},
      {"element", "left", "true", true},
      {"element", "width", "-1", true},
      {"element", "height", "1.7e308", true},
      {"element", "top", "-1e308", true},
      {"element", "top", "10000.5", true},
      {"element", "left", "-40.5", false},
      {"element", "top", "-10000", false},
      {"element", "transform", "-90", false},
      {"element", "transform", "720", true},
      {"element", "fontSize", "-9", true},
      {"element", "lineHeight", "[9.75]", true},
      {"element", "zIndex", "-1", true},
      {"table", "maxRows", R"({"rows": 5})", true},
      {"table", "gridColumns", "1000000", true},
      {"table", "tableBodyRowHeight", "-18", true},
      {"column", "width", "-100", true},
      {"column", "colspan", "1e9", true},
      {"panel", "paperFooter", "-1", true},
      {"panel", "paperHeader", R"("16")", true},
      {"panel", "paperNumberLeft", "-30", false},
      {"panel", "height", "297", false},
      {"panel", "width", "0.5e5", true},
  };
  for (const auto& c : cases) {
    // A refused literal yields exactly its own path and an allowed one yields nothing.
    auto [data, path] = templateWith(c.place, c.field, json::parse(c.literal));
    EXPECT_EQ(printing::unsafeParts(data),
              c.refused ? std::vector<std::string>{path} : std::vector<std::string>{})
        << path << " = " << c.literal;
  }
}

// The page evaluates the page-number format as the browser reads it, references decoded.
TEST(TemplateSafety, ThePageNumberFormatIsCheckedWithItsReferencesDecoded) {
  struct Case {
    std::string text;
    bool allowed;
  } cases[] = {
      {"&#x60;+(window.hacked = 1)+&#x60;<b>x</b>", false},
      {"$&#x7b;(window.hacked = 1)}", false},
      {"$&#123;(window.hacked = 1)}", false},
      {"&#96+(window.hacked = 1)+&#96", false},
      {"&grave;+(window.hacked = 1)+&DiacriticalGrave;", false},
      {"&#X5C;&#x60;", false},
      {"&bsol;u0060", false},
      {"&dollar;&lbrace;(window.hacked = 1)&rcub;", false},
      {"第${paperNo}页, $&#x7b;paperCount}页", true},
      {"&amp;#x60;", true},
      {"&#0;&#x110000;&#xD800;&copy;&#;&grave", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(printing::isAllowedPaperNumberFormat(c.text), c.allowed) << c.text;
  // &#0; becomes U+FFFD, while an unknown name and &amp without its semicolon are kept as written.
  EXPECT_EQ(printing::decodeCharacterReferences("&#x4e2d;&#25991;&lt;&#0;&unknown;&amp"),
            "中文<\uFFFD&unknown;&amp");
}

TEST(TemplateSafety, MarkupIsReadTagByTag) {
  struct Markup {
    std::string text;
    bool safe;
  } markup[] = {
      {"a < b, c > d", true},
      {"<B STYLE='font-family: SimSun'>x</B>", true},
      {"<svg onload=x>", false},
      {"<b", false},
      {"<b style=\"x\"", false},
      {"<b title=\"x\">", false},
      {"<span style=\"background: IMAGE-SET('//example.invalid/a.png' 1x)\">", false},
      {"<span style=\"color: red\"onclick=\"x()\">", false},
      {"<td width=<img>", false},
  };
  for (const auto& c : markup) EXPECT_EQ(printing::isSafeMarkup(c.text), c.safe) << c.text;
}

class TemplateTest : public PrintingTest {
 protected:
  // Wraps options in a text element of the designer's shape.
  json element(const json& options) {
    return {{"options", options}, {"printElementType", {{"title", "文本"}, {"type", "text"}}}};
  }
  // A template that passes every check: a name of four characters, two known document types, an A4
  // panel and one text setting named explain valued 谢谢.
  json form(const json& elements = json::array()) {
    return {
        {"name", "测试模板"},
        {"remark", "说明"},
        {"orders_type", {"sales", "sales-refund"}},
        {"state", 1},
        {"type", "standard"},
        {"size_type", "a4"},
        {"data", {{"panels", {{{"width", 210}, {"height", 297}, {"printElements", elements}}}}}},
        {"options",
         {{"enable", true},
          {"views", {{{"name", "explain"}, {"label", "说明文字"}, {"inputType", "text"}}}},
          {"data", {{"explain", "谢谢"}}}}}};
  }
  json saveTemplate(const json& data, const std::string& id = "", const std::string& token = "") {
    return call("system/printer/saveTemplate", {{"id", id}, {"data", data}}, token);
  }
};

TEST_F(TemplateTest, ASavedTemplateGetsAnIdThatASecondSaveKeeps) {
  auto first = saveTemplate(
      form({element({{"title", "备注"}, {"formatter", R"($utils.textFormatter("date"))"}})}));
  ASSERT_EQ(first["code"], 0) << first.dump();
  auto id = first["data"]["_id"].get<std::string>();
  // New template ids are 24 characters long.
  EXPECT_EQ(id.size(), 24u);
  auto changed = form();
  changed["name"] = "改名模板";
  EXPECT_EQ(saveTemplate(changed, id)["data"]["_id"], id);
  auto all = ok("system/printer/listTemplate", {}, clerkToken);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["name"], "改名模板");
  EXPECT_EQ(all[0]["options"]["data"]["explain"], "谢谢");
  EXPECT_EQ(saveTemplate(form(), "", clerkToken)["code"], 403);
  // Saving under an id that was never saved is refused instead of creating a template.
  EXPECT_EQ(saveTemplate(form(), newId(f.clock.now))["code"], "biz-refused");
  // Option values from the preview: the fields stay as designed.
  auto options = all[0]["options"];
  // The views are emptied to show that updateTemplateOptions takes only the values, keeping the
  // designed fields.
  options["data"]["explain"] = "新说明";
  options["views"] = json::array();
  EXPECT_EQ(call("system/printer/updateTemplateOptions", {{"id", id}, {"data", options}},
                 clerkToken)["code"],
            403);
  // Updating options is for members who print: the clerk is refused and seller is let through.
  ok("system/printer/updateTemplateOptions", {{"id", id}, {"data", options}}, printerToken);
  auto stored = ok("system/printer/listTemplate", {})[0]["options"];
  EXPECT_EQ(stored["data"]["explain"], "新说明");
  EXPECT_EQ(stored["views"].size(), 1u);
  fixture::AreaCalls theirs{dispatcher, table, other, strangerToken};
  // Another company cannot delete this template.
  EXPECT_EQ(theirs.call("system/printer/deleteTemplate", {{"id", id}})["code"], "biz-refused");
  ok("system/printer/deleteTemplate", {{"id", id}});
  EXPECT_TRUE(ok("system/printer/listTemplate", {}).empty());
}

TEST_F(TemplateTest, TemplatesThatCouldRunScriptOrBreakTheRulesAreRefused) {
  auto with = [&](const json& change) {
    auto data = form();
    data.update(change);
    return data;
  };
  auto panelWith = [&](const json& options) { return form({element(options)}); };
  struct Case {
    const char* what;
    json data;
  } cases[] = {
      {"script formatter", panelWith({{"formatter", "function(t){alert(1)}"}})},
      {"styler", panelWith({{"styler", "alert(1)"}})},
      {"table column formatter",
       panelWith({{"columns", {{{{"title", "a"}, {"formatter2", "x()"}}}}}})},
      {"onerror markup", panelWith({{"content", "<img src=x onerror=\"window.hacked=1\">"}})},
      {"page number format",
       with({{"data", {{"panels", {{{"paperNumberFormat", "${alert(1)}"}}}}}}})},
      {"page number markup",
       with({{"data",
              {{"panels",
                {{{"paperNumberFormat",
                   "<img src=x onerror=\"window.hacked=1\">第paperNo页"}}}}}}})},
      {"picture address leaving its attribute",
       panelWith({{"src", "x\" onerror=\"window.hacked=1"}})},
      {"rotation as text", panelWith({{"transform", "x"}})},
      {"height as text", panelWith({{"height", "x"}})},
      {"header line beyond the paper", with({{"data", {{"panels", {{{"paperHeader", 1e9}}}}}}})},
      {"grouping fields as text",
       form({{{"options", json::object()},
              {"printElementType", {{"type", "table"}, {"groupFields", "alert(1)"}}}}})},
      {"short name", with({{"name", "ab"}})},
      {"long name", with({{"name", "一二三四五六七八九十一"}})},
      {"unknown document type", with({{"orders_type", {"chargeoff"}}})},
      {"no panels", with({{"data", {{"panels", json::array()}}}})},
      {"bad field name", with({{"options", {{"views", {{{"name", "1abc"}, {"label", "x"}}}}}}})},
      {"bad type", with({{"type", "evil"}})},
  };
  // Every case fails as invalid-param, including names of two and of eleven characters.
  for (const auto& c : cases) EXPECT_EQ(saveTemplate(c.data)["code"], "invalid-param") << c.what;
  // No refused template was stored.
  EXPECT_TRUE(ok("system/printer/listTemplate", {}).empty());
}

// Setting labels and values are shown to whoever prints, as names and remarks are.
TEST_F(TemplateTest, SettingTextsHoldNoControlOrReorderingCharacters) {
  // The valid template is saved first so each bad setting can also be tried through
  // updateTemplateOptions.
  auto id = saveTemplate(form())["data"]["_id"].get<std::string>();
  auto withOptions = [&](const json& views, const json& data) {
    auto t = form();
    t["options"] = {{"enable", true}, {"views", views}, {"data", data}};
    return t;
  };
  const json view = {{"name", "explain"}, {"label", "说明文字"}, {"inputType", "textarea"}};
  auto labelled = [&](const char* key, const std::string& text) {
    auto v = view;
    v[key] = text;
    return json::array({v});
  };
  struct Case {
    const char* what;
    // options holds the whole template form; only its options part is sent to the update.
    json options;  // the template's
    std::string message;
  } cases[] = {
      {"label with an override", withOptions(labelled("label", "说明\u202E文字"), json::object()),
       "属性名称不能包含控制字符"},
      {"hint with a bell", withOptions(labelled("placeholder", "请\x07输入"), json::object()),
       "模板属性不能包含控制字符"},
      {"value with an isolate", withOptions(json::array({view}), {{"explain", "谢\u2066谢"}}),
       "属性值不能包含控制字符"},
      {"value in a list", withOptions(json::array({view}), {{"explain", {"a", "b\u200F"}}}),
       "属性值不能包含控制字符"},
      {"field of a value", withOptions(json::array({view}), {{"ex\u202Dplain", "谢谢"}}),
       "属性字段不能包含控制字符"},
  };
  for (const auto& c : cases) {
    // The message names which text held the character: the label, a hint, a value, a value inside
    // a list, or a value's field name.
    EXPECT_EQ(saveTemplate(c.options)["message"], c.message) << c.what;
    EXPECT_EQ(call("system/printer/updateTemplateOptions",
                   {{"id", id}, {"data", c.options["options"]}}, printerToken)["message"],
              c.message)
        << c.what;
  }
  // The refused updates left the stored value unchanged.
  EXPECT_EQ(ok("system/printer/listTemplate", {})[0]["options"]["data"]["explain"], "谢谢");
  // A value typed in several lines is taken.
  ok("system/printer/updateTemplateOptions",
     {{"id", id}, {"data", {{"data", {{"explain", "第一行\n第二行"}}}}}}, printerToken);
  EXPECT_EQ(ok("system/printer/listTemplate", {})[0]["options"]["data"]["explain"],
            "第一行\n第二行");
}

// A template's kind, paper and industry are values of their lists (the paper a style class of
// the preview): a paper −1 and an industry −2^63 were stored as texts.
TEST_F(TemplateTest, KindPaperAndIndustryAreValuesOfTheirLists) {
  auto with = [&](const json& change) {
    auto data = form();
    data.update(change);
    return data;
  };
  // The paper must be a style-class-like word not starting with a digit, and the industry one of
  // its listed values. A number, a number beyond 32 bits and text that is not a listed value are
  // all refused, as is a numeric kind.
  const std::pair<const char*, json> refused[] = {
      {"paper −1", {{"size_type", -1}}},
      {"paper with a space", {{"size_type", "a4 x"}}},
      {"paper starting with a digit", {{"size_type", "58mm"}}},
      {"industry −2^63", {{"industry", std::numeric_limits<int64_t>::min()}}},
      {"industry 2^32 + 10", {{"industry", 4294967306}}},
      {"industry 98", {{"industry", 98}}},
      {"industry x", {{"industry", "x"}}},
      {"kind 5", {{"type", 5}}},
  };
  for (const auto& [what, change] : refused)
    EXPECT_EQ(saveTemplate(with(change))["code"], "invalid-param") << what;
  // None of the refused templates was stored.
  EXPECT_TRUE(ok("system/printer/listTemplate", {}).empty());
  // The designer sends back what it read: the industry as text, or none.
  saveTemplate(with({{"size_type", "a4xl"}, {"industry", "11"}}));
  f.clock.now += 1000;
  saveTemplate(with({{"size_type", ""}, {"industry", ""}}));
  auto stored = ok("system/printer/listTemplate", {});
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1]["size_type"], "a4xl");  // newest first
  EXPECT_EQ(stored[1]["industry"], "11");
  EXPECT_EQ(stored[0]["size_type"], "");
  EXPECT_EQ(stored[0]["industry"], "");
  // The library filter refuses a negative industry.
  EXPECT_EQ(call("system/printer/listTemplate", {{"from", "library"}, {"industry", -1}})["code"],
            "invalid-param");
}

TEST_F(TemplateTest, TheLibraryIsSharedAndFilteredByKindSizeAndIndustry) {
  {
    auto conn = f.db.acquire();
    // Library templates have an empty company_id and industry '10'; each row is newer than the one
    // before.
    for (const auto& [name, type, size] : {std::tuple{"小票模板", "ticket", "x58mm"},
                                           {"标准模板", "standard", "a4"},
                                           {"标准横版", "standard", "a4xl"}})
      conn->execute(
          "INSERT INTO print_template (company_id, _id, name, type, size_type, industry, doc, "
          "create_time, update_time) VALUES ('', ?, ?, ?, ?, '10', '{}', ?, ?)",
          {newId(f.clock.now), std::string(name), std::string(type), std::string(size),
           f.clock.now++, f.clock.now});
  }
  // Adds from=library to the filters and reads as the clerk, so any member may read the shared
  // library.
  auto library = [&](const json& filters) {
    auto query = filters;
    query["from"] = "library";
    return ok("system/printer/listTemplate", query, clerkToken);
  };
  EXPECT_EQ(library(json::object()).size(), 3u);
  EXPECT_EQ(library({{"type", "standard"}}).size(), 2u);
  EXPECT_EQ(library({{"type", "standard"}, {"sizeType", "a4"}}).size(), 1u);
  EXPECT_EQ(library({{"industry", 10}}).size(), 3u);  // industries are numbers
  EXPECT_EQ(library({{"industry", 11}}).size(), 0u);
  // Paging turns the answer into an object whose total counts all three.
  EXPECT_EQ(library({{"pageNo", 1}, {"pageSize", 2}})["total"], 3);
  // The company's own list does not include the library.
  EXPECT_TRUE(ok("system/printer/listTemplate", {}).empty());  // not the company's own
  // A type holding a quote is refused instead of being matched.
  EXPECT_EQ(call("system/printer/listTemplate", {{"from", "library"}, {"type", "a'b"}})["code"],
            "invalid-param");
}

}  // namespace
