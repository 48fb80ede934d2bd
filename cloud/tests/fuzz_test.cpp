// Throws a table of hostile request shapes at every registered action and object method of
// the real server (built with the sanitizers in CI) and checks that it neither falls nor
// fails: no crash, no sanitizer report, no 5xx, and no write from a refused call.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "app/tables.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "goods/goods_store.h"
#include "running_server.h"

namespace {

using nlohmann::json;
using namespace pelor;
using namespace std::string_literals;  // "\0" inside a literal stays part of the text

// Tables a refused call may legitimately write: counted failures, spent captchas, SMS sends
// and code tries are records of the refusal itself.
const std::set<std::string> kRefusalRecords = {"login_failure", "captcha", "sms_send", "sms_code"};
// Tables the server's minutely sweep empties of expired rows, whatever call is running.
const std::set<std::string> kSwept = {"scene", "session", "idem"};

// Rows a call added or changed: a drop in a swept table is the sweep, not the call.
bool wrote(const std::map<std::string, int64_t>& before,
           const std::map<std::string, int64_t>& after) {
  for (const auto& [table, n] : after) {
    auto was = before.count(table) ? before.at(table) : 0;
    if (n != was && !(kSwept.count(table) && n < was)) return true;
  }
  return false;
}

// Field names the handlers read, and a few they do not.
const std::vector<std::string> kFields = {
    "username", "password", "oldPassword", "mobile",   "email",     "captcha",    "code",
    "scene",    "sceneId",  "type",        "value",    "data",      "companyId",  "companyName",
    "contact",  "checked",  "setDefault",  "nickname", "avatar",    "_id",        "name",
    "page",     "pageSize", "ids",         "keyword",  "__proto__", "constructor"};
const std::vector<std::string> kTypes = {"password", "reset-password", "account", "nickname",
                                         "avatar",   "mobile",         "username"};

std::string nested(const std::string& open, const std::string& close, int depth) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += open;
  for (int i = 0; i < depth; ++i) out += close;
  return out;
}

// Values that are wrong in type, size, encoding or meaning; all valid JSON.
std::vector<json> hostileValues() {
  std::vector<json> values = {nullptr,
                              true,
                              false,
                              0,
                              -1,
                              9223372036854775807LL,
                              -9223372036854775807LL - 1,
                              18446744073709551615ULL,
                              1e308,
                              -0.5,
                              "",
                              " ",
                              "x",
                              std::string(300'000, 'a'),
                              std::string("a\0b", 3),
                              "ab\u202Ecd\u2066",
                              "\u0000",
                              "../../../etc/passwd",
                              "..\\..\\vendalo.db",
                              "%2e%2e%2f",
                              "' OR 1=1 --",
                              "\"; DROP TABLE user; --",
                              "13800000000",
                              "demo",
                              "pclogin",
                              "creator",
                              "Abc123",
                              "0x7fffffff",
                              "NaN",
                              std::string(2000, '9'),
                              json::array(),
                              json::object(),
                              json::array({1, "a", nullptr}),
                              json{{"$gt", ""}},
                              json(std::vector<int>(5000, 7)),
                              json::parse(nested("[", "]", 200)),
                              json::parse(nested("{\"a\":", "}", 200).replace(200 * 5, 0, "0"))};
  std::string manyChars;
  for (int i = 0; i < 20'000; ++i) manyChars += "设";
  values.push_back(manyChars);
  return values;
}

struct Answer {
  int status = 0;  // 0: no answer
  json body;
  bool refused() const {
    if (status != 200) return true;
    const auto& data = body.contains("data") ? body["data"] : body;
    auto code = data.contains("code") ? data["code"] : data.value("errCode", json(0));
    return !(code == 0 || code.is_null()) || body.value("success", true) == false;
  }
};

class Fuzz : public ::testing::Test {
 protected:
  fixture::TempDir logDir;
  std::filesystem::path errorLog = logDir.path / "server-stderr.log";
  std::unique_ptr<fixture::Server> server;
  std::unique_ptr<store::Database> db;
  std::string token, companyId;
  std::optional<store::Lease> watch;  // one connection, so its data version compares
  int64_t seenVersion = -1;
  std::map<std::string, int64_t> counts;
  int payloads = 0;
  std::vector<std::string> faults;

  void TearDown() override {
    ASSERT_TRUE(server->running()) << "the server fell";
    EXPECT_EQ(server->stop(), 0);
    std::ifstream in(errorLog);
    std::stringstream log;
    log << in.rdbuf();
    for (const char* report : {"Sanitizer", "runtime error", "[error]"})
      EXPECT_EQ(log.str().find(report), std::string::npos) << log.str().substr(0, 4000);
  }

  void SetUp() override {
    auto flags = fixture::kTestFlags;
    flags.push_back("--demo");
    server = std::make_unique<fixture::Server>(flags, std::nullopt, errorLog);
    db = server->db();
    watch.emplace(db->acquire());
    signIn();
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", server->port);
    c.set_read_timeout(30, 0);
    return c;
  }

  Answer post(const std::string& path, const std::string& body, const std::string& as = "") {
    httplib::Headers headers;
    if (!as.empty()) headers.emplace("token", as);
    // The body goes to the socket from where it is: a copy of a body of hundreds of kilobytes is
    // a fresh mapping of memory under the address sanitizer, paid again for every payload.
    auto fromBody = [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
      return sink.write(body.data() + offset, length);
    };
    auto res = client().Post(path.c_str(), headers, body.size(), fromBody, "application/json");
    Answer answer;
    if (!res) return answer;
    answer.status = res->status;
    answer.body = json::parse(res->body, nullptr, false);
    return answer;
  }

  // A token for the demo owner through the QR sign-in the --dev phone stand-in confirms: it
  // records no failures, so it keeps working however many sign-ins the payloads failed.
  void signIn() {
    auto fn = [&](const std::string& action, json data) {
      return post("/fn/pelor-app", json{{"action", action}, {"data", data}}.dump()).body["data"];
    };
    auto sceneId = fn("login/createWxAppLoginQrCode", json::object())["data"]["sceneId"];
    ASSERT_TRUE(sceneId.is_string());
    post("/dev/scene/" + sceneId.get<std::string>(),
         json{{"state", 9}, {"username", "demo"}}.dump());
    auto signedIn =
        fn("login/checkScanWxAppQrCode", {{"scene", "pclogin"}, {"sceneId", sceneId}})["data"];
    ASSERT_TRUE(signedIn["token"].is_string()) << signedIn.dump();
    token = signedIn["token"];
    auto info =
        post("/fn/pelor-app",
             json{{"action", "user/getUserLoginInfo"}, {"data", json::object()}}.dump(), token);
    companyId = info.body["data"]["data"]["companyInfo"]["_id"];
  }

  std::map<std::string, int64_t> rowCounts() {
    std::map<std::string, int64_t> counts;
    for (const auto& row :
         (*watch)->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                         "'sqlite_%'")) {
      auto name = row.text("name");
      if (kRefusalRecords.count(name)) continue;
      counts[name] = (*watch)->queryOne("SELECT COUNT(*) AS n FROM \"" + name + "\"")->integer("n");
    }
    return counts;
  }

  // The row counts now. They are counted again only when the database changed since the last
  // look (SQLite's data version moves with every commit of another connection), so the many
  // payloads that write nothing cost one small query.
  const std::map<std::string, int64_t>& currentCounts() {
    auto version = (*watch)->queryOne("PRAGMA data_version")->integer("data_version");
    if (version != seenVersion || counts.empty()) {
      counts = rowCounts();
      seenVersion = version;
    }
    return counts;
  }

  // Sends one payload and checks the rules; `what` names it in a fault.
  void check(const std::string& what, const std::string& path, const std::string& body,
             const std::string& as) {
    ++payloads;
    auto before = currentCounts();
    auto answer = post(path, body, as);
    if (answer.status == 0 || answer.status >= 500) {
      faults.push_back(what + ": status " + std::to_string(answer.status));
      if (!server->running()) throw std::runtime_error("the server fell at " + what);
      return;
    }
    if (answer.refused() && wrote(before, currentCounts()))
      faults.push_back(what + ": a refused call wrote (" + answer.body.dump().substr(0, 200) + ")");
    // A payload may end the session it came with (log-out); the next one needs a fresh one.
    if (!as.empty() && answer.body.dump().find("uni-id-check-token-failed") != std::string::npos)
      signIn();
  }
};

// Every registered action and object method, in the order the tables list them.
struct Target {
  std::string name, path;
  bool isFunction;
  bool needsToken;
  std::string action() const { return name.substr(name.find_first_of(" .") + 1); }
  // The account actions branch on `type` (which field of the account a call changes).
  bool readsAccountType() const {
    auto a = action();
    return isFunction && (a.rfind("user/", 0) == 0 || a.rfind("login/", 0) == 0);
  }
};

std::vector<Target> allTargets() {
  auto tables = buildTables();
  std::vector<Target> targets;
  for (const auto& [function, table] : tables.functions)
    for (const auto& action : table.names())
      targets.push_back({function + " " + action, "/fn/" + function, true,
                         table.find(action)->rule.access != actions::Access::Public});
  for (const auto& [object, table] : tables.objects)
    for (const auto& method : table.names())
      targets.push_back({object + "." + method, "/obj/" + object + "/" + method, false,
                         table.find(method)->rule.access != actions::Access::Public});
  return targets;
}

// The hostile values by JSON kind; a value over a few kilobytes (long, wide or deep) is heavy.
struct Shapes {
  std::vector<std::vector<json>> byKind;  // light values, one group per JSON kind
  std::vector<json> heavy;
  std::vector<std::string> heavyText;  // each heavy value dumped, once
  std::size_t count = 0;
};

// Stands for a heavy value in a body, which is dumped around it and gets the value's text in its
// place: dumping and copying values of hundreds of kilobytes again for every field of every
// target was most of the processor time of the suite's own side. The body is the same text.
const json kHeavyMarker = "\x01heavy\x01";

// Writes into `out`, whose capacity is kept from payload to payload for the same reason.
void withHeavy(std::string& out, const std::string& body, const std::string& heavyText) {
  static const std::string marker = kHeavyMarker.dump();
  out.clear();
  std::size_t from = 0;
  for (auto at = body.find(marker); at != std::string::npos; at = body.find(marker, from)) {
    out.append(body, from, at - from).append(heavyText);
    from = at + marker.size();
  }
  out.append(body, from);
}

Shapes shapes() {
  Shapes s;
  std::map<json::value_t, std::size_t> group;
  for (auto& v : hostileValues()) {
    ++s.count;
    if (auto text = v.dump(); text.size() > 1024) {
      s.heavy.push_back(std::move(v));
      s.heavyText.push_back(std::move(text));
      continue;
    }
    auto kind =
        v.type() == json::value_t::number_unsigned ? json::value_t::number_integer : v.type();
    if (!group.count(kind)) {
      group[kind] = s.byKind.size();
      s.byKind.emplace_back();
    }
    s.byKind[group[kind]].push_back(std::move(v));
  }
  return s;
}

constexpr std::size_t kShards = 8;

class FuzzActions : public Fuzz, public ::testing::WithParamInterface<std::size_t> {};

// Each target meets: every value in `data` (the handler's whole input); in each field the
// handlers read, and in the envelope's company and client fields, one value of every JSON kind,
// turned from target to target and field to field so that every value reaches every slot
// across the table; long texts in every field and wide or deep values in one; and on the
// account actions the account types with the fields of their form. Targets are dealt round
// the shards, which CTest runs side by side.
TEST_P(FuzzActions, SurviveHostileShapes) {
  auto targets = allTargets();
  ASSERT_GT(targets.size(), 10u);
  auto s = shapes();
  std::string heavyBody;
  for (std::size_t t = GetParam(); t < targets.size(); t += kShards) {
    const auto& target = targets[t];
    auto envelope = [&](const json& data, const json& company, const json& clientInfo) {
      json body = target.isFunction
                      ? json{{"action", target.action()}, {"data", data}, {"companyId", company}}
                      : json{{"params", json::array({data})}};
      body["clientInfo"] = clientInfo;
      return body.dump();
    };
    auto send = [&](const std::string& what, const std::string& body) {
      // Public actions anonymously and signed in; the others signed in (a refusal at the
      // token check would test nothing past it).
      check(target.name + " " + what, target.path, body, target.needsToken ? token : "");
      if (!target.needsToken)
        check(target.name + " " + what + " signed in", target.path, body, token);
    };
    // One value of each kind for slot `slot`, turned by target and slot.
    auto eachKind = [&](std::size_t slot, auto&& use) {
      for (const auto& group : s.byKind) use(group[(t + slot) % group.size()]);
    };
    json device = {{"deviceId", "fuzz"}};
    for (const auto& group : s.byKind)
      for (const auto& v : group)
        send("data=" + v.dump().substr(0, 40), envelope(v, companyId, device));
    for (std::size_t h = 0; h < s.heavy.size(); ++h) {
      const auto& v = s.heavy[h];
      auto tag = "heavy " + std::to_string(h);
      auto heavyEnvelope = [&](const json& data) -> const std::string& {
        withHeavy(heavyBody, envelope(data, companyId, device), s.heavyText[h]);
        return heavyBody;
      };
      send("data=" + tag, heavyEnvelope(kHeavyMarker));
      // Long texts go into every field: slow text handling (a regex, a conversion) sits on
      // one field of one handler. Wide and deep values test the reading of one field.
      for (std::size_t f = 0; f < kFields.size(); ++f)
        if (v.is_string() || f == (t + h) % kFields.size())
          send(kFields[f] + "=" + tag,
               heavyEnvelope({{kFields[f], kHeavyMarker}, {"data", {{kFields[f], kHeavyMarker}}}}));
    }
    eachKind(0, [&](const json& v) {
      auto tag = v.dump().substr(0, 40);
      send("companyId=" + tag, envelope(json::object(), v, device));
      send("clientInfo=" + tag, envelope(json::object(), companyId, v));
      send("deviceId=" + tag, envelope(json::object(), companyId, {{"deviceId", v}}));
    });
    for (std::size_t f = 0; f < kFields.size(); ++f)
      eachKind(f + 1, [&](const json& v) {
        const auto& field = kFields[f];
        send(field + "=" + v.dump().substr(0, 40),
             envelope({{field, v}, {"data", {{field, v}}}}, companyId, device));
      });
    if (!target.readsAccountType()) continue;
    for (std::size_t k = 0; k < kTypes.size(); ++k)
      for (std::size_t f = 0; f < kFields.size(); ++f)
        eachKind(k + f, [&](const json& v) {
          send("type " + kTypes[k] + " " + kFields[f],
               envelope({{"type", kTypes[k]}, {"data", {{kFields[f], v}}}}, companyId, device));
        });
  }
  std::cout << "fuzz payloads (shard " << GetParam() << "): " << payloads << std::endl;
  RecordProperty("payloads", payloads);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
}

INSTANTIATE_TEST_SUITE_P(Shard, FuzzActions, ::testing::Range<std::size_t>(0, kShards));

// Records of the demo company a business payload names: live ones, and deleted or voided ones.
struct BusinessIds {
  std::string goods, customer, supplier, warehouse, order, lineId;
  std::string deletedGoods, deletedCustomer, deletedWarehouse, voidedOrder;
};

// One business document with every field the business handlers read, at the top of `data`
// and again under `data.data` (the two shapes the handlers take), naming live records.
json businessPayload(const BusinessIds& ids, int64_t now) {
  json line = {{"goods_id", ids.goods},   {"goods_unit", "瓶"},      {"goods_name", "模糊"},
               {"goods_cnt", 2},          {"goods_price", 500},      {"total_money", 1000},
               {"actual_cnt", 2},         {"line_id", ids.lineId},   {"src_line_id", ids.lineId},
               {"bnlist", json::array()}, {"snlist", json::array()}, {"remark", "行"}};
  json doc = {{"store_id", ids.customer},
              {"supplier_id", ids.supplier},
              {"biz_id", ids.customer},
              {"biz_type", 1},
              {"warehouse_id", ids.warehouse},
              {"out_warehouse_id", ids.warehouse},
              {"into_warehouse_id", ids.warehouse},
              {"account_id", "10"},
              {"rec_account_id", "11"},
              {"settle_type", 10},
              {"stk_type", 9},
              {"orders_date", now},
              {"rel_orders_id", ids.order},
              {"rel_orders_type", "sales"},
              {"orders_goods", json::array({line})},
              {"orders_list",
               {{{"orders_id", ids.order}, {"orders_type", "sales"}, {"settle_money", 1000}}}},
              {"actual_money", 1000},
              {"discount_money", 0},
              {"goods_total_money", 1000},
              {"orders_total_money", 1000},
              {"name", "模糊记录"},
              {"code", "FZ1"},
              {"remark", "备注"},
              {"state", 1}};
  json payload = doc;
  payload["data"] = doc;
  for (const char* key : {"ordersId", "id", "storeId", "goodsId", "warehouseId"})
    payload[key] = key == std::string("storeId")       ? ids.customer
                   : key == std::string("goodsId")     ? ids.goods
                   : key == std::string("warehouseId") ? ids.warehouse
                                                       : ids.order;
  payload["ordersIds"] = json::array({ids.order});
  payload["type"] = "income";
  return payload;
}

// Sets `key` to `value` wherever it stands: in the payload, its `data`, their lines and their
// settlement lines.
void setEverywhere(json& payload, const std::string& key, const json& value) {
  auto setIn = [&](json& doc) {
    if (doc.contains(key)) doc[key] = value;
    for (const char* list : {"orders_goods", "orders_list"})
      if (doc.contains(list))
        for (auto& entry : doc[list])
          if (entry.contains(key)) entry[key] = value;
  };
  setIn(payload);
  setIn(payload["data"]);
}

// The hostile shapes of the business document: money and quantity edges in every amount and
// quantity, dates past their range, huge line counts, duplicate line and order ids, and
// deleted or voided records in every id.
std::vector<std::pair<std::string, json>> businessShapes(const BusinessIds& ids, int64_t now) {
  const auto base = businessPayload(ids, now);
  std::vector<std::pair<std::string, json>> out = {{"as made", base}};
  auto vary = [&](const std::string& what, const std::function<void(json&)>& change) {
    auto payload = base;
    change(payload);
    out.emplace_back(what, std::move(payload));
  };
  const std::vector<json> numbers = {
      0,          -0.1,      0.05,    0.0004, 1e15, 9.3e17, 1e308, -1e308, uint64_t{1} << 63,
      UINT64_MAX, INT64_MIN, "1e400", "NaN",  -1};
  for (const auto& n : numbers) {
    vary("money " + n.dump(), [&](json& p) {
      for (const char* key : {"goods_price", "total_money", "actual_money", "discount_money",
                              "settle_money", "goods_total_money", "orders_total_money"})
        setEverywhere(p, key, n);
    });
    vary("quantity " + n.dump(), [&](json& p) {
      for (const char* key : {"goods_cnt", "actual_cnt"}) setEverywhere(p, key, n);
    });
  }
  for (const auto& date : {json(-1), json(INT64_MAX), json(INT64_MIN), json(UINT64_MAX)})
    vary("date " + date.dump(), [&](json& p) { setEverywhere(p, "orders_date", date); });
  // Each kind's own value past 32 bits: cut to an int, 2^32 + 9 would read as 9.
  vary("kinds past 32 bits", [&](json& p) {
    for (const char* key : {"stk_type", "settle_type", "biz_type", "fee_paytype", "deliver_type",
                            "reason_type", "sale_grade", "state"})
      for (json* doc : {&p, &p["data"]})
        (*doc)[key] = (int64_t{1} << 32) + doc->value(key, int64_t{1});
  });
  for (std::size_t count : {501, 2000})
    vary(std::to_string(count) + " lines", [&](json& p) {
      json lines = json::array();
      for (std::size_t i = 0; i < count; ++i) lines.push_back(p["orders_goods"][0]);
      p["orders_goods"] = lines;
      p["data"]["orders_goods"] = lines;
    });
  vary("600 settled orders", [&](json& p) {
    json list = json::array();
    for (int i = 0; i < 600; ++i) list.push_back(p["orders_list"][0]);
    p["orders_list"] = p["data"]["orders_list"] = list;
  });
  vary("duplicate line and order ids", [&](json& p) {
    auto line = p["orders_goods"][0];
    p["orders_goods"] = p["data"]["orders_goods"] = json::array({line, line, line});
    auto entry = p["orders_list"][0];
    p["orders_list"] = p["data"]["orders_list"] = json::array({entry, entry});
    p["ordersIds"] = json::array({ids.order, ids.order, ids.order});
  });
  const std::pair<const char*, const std::vector<const char*>> deleted[] = {
      {ids.deletedGoods.c_str(), {"goods_id", "goodsId"}},
      {ids.deletedCustomer.c_str(), {"store_id", "biz_id", "storeId"}},
      {ids.deletedWarehouse.c_str(),
       {"warehouse_id", "out_warehouse_id", "into_warehouse_id", "warehouseId"}},
      {ids.voidedOrder.c_str(), {"ordersId", "id", "rel_orders_id", "orders_id"}}};
  for (const auto& [id, keys] : deleted)
    vary(std::string("deleted ") + keys.front(), [&](json& p) {
      for (const char* key : keys) setEverywhere(p, key, id);
    });
  vary("ids of the wrong type", [&](json& p) {
    for (const char* key : {"goods_id", "store_id", "warehouse_id", "ordersId", "orders_id"})
      setEverywhere(p, key, json{{"$ne", ""}});
  });
  return out;
}

class FuzzBusiness : public Fuzz, public ::testing::WithParamInterface<std::size_t> {
 protected:
  json fn(const std::string& action, const json& data) {
    return post("/fn/pelor-app",
                json{{"action", action}, {"data", data}, {"companyId", companyId}}.dump(), token)
        .body["data"];
  }
  std::string made(const std::string& action, const json& data) {
    auto answer = fn(action, data);
    EXPECT_EQ(answer["code"], 0) << action << answer.dump();
    return answer["data"].is_string() ? answer["data"].get<std::string>() : "";
  }
  // A goods, customer, supplier and second warehouse of the demo company, and one of each
  // deleted; a sale, approved, and another, voided.
  BusinessIds arrange() {
    BusinessIds ids;
    auto conn = db->acquire();
    SystemClock clock;
    auto now = clock.nowMs();
    auto goods = [&](const std::string& name) {
      goods::GoodsInput in;
      in.name = name;
      in.unit = "瓶";
      in.units = {{"瓶", 1000}};
      in.skus.push_back({"", {}, "瓶", 1000, {}, "", "", 0});
      return goods::writeGoods(*conn, companyId, "", in, now).id;
    };
    auto record = [&](const std::string& table, const std::string& name, int deleted) {
      auto id = crypto::randomHex(12);
      conn->execute("INSERT INTO " + table +
                        " (_id, company_id, code, name, deleted, create_time, update_time) VALUES "
                        "(?, ?, ?, ?, ?, ?, ?)",
                    {id, companyId, "F" + crypto::randomHex(3), name, int64_t{deleted}, now, now});
      return id;
    };
    ids.goods = goods("模糊商品");
    ids.deletedGoods = goods("已删商品");
    conn->execute("UPDATE goods SET deleted = 1 WHERE company_id = ? AND _id = ?",
                  {companyId, ids.deletedGoods});
    ids.customer = record("store", "模糊客户", 0);
    ids.deletedCustomer = record("store", "已删客户", 1);
    ids.supplier = record("supplier", "模糊厂", 0);
    ids.warehouse = conn->queryOne("SELECT _id FROM warehouse WHERE company_id = ? AND deleted = 0",
                                   {companyId})
                        ->text("_id");
    ids.deletedWarehouse = record("warehouse", "已删仓库", 1);
    auto sale = [&](const std::string& remark) {
      return made("sales/orders/saveOrders", {{"ordersId", ""},
                                              {"data",
                                               {{"store_id", ids.customer},
                                                {"remark", remark},
                                                {"orders_goods",
                                                 {{{"goods_id", ids.goods},
                                                   {"goods_unit", "瓶"},
                                                   {"goods_cnt", 2},
                                                   {"goods_price", 500}}}}}}});
    };
    ids.order = sale("模糊单");
    made("sales/orders/approvedOrders", {{"ordersId", ids.order}});
    ids.lineId =
        fn("sales/orders/getOrders", {{"ordersId", ids.order}})["data"]["orders_goods"][0].value(
            "line_id", "");
    ids.voidedOrder = sale("作废单");
    made("sales/orders/deleteOrders", {{"ordersId", ids.voidedOrder}});
    // The fixture's rows are the starting point, not writes of the payloads.
    counts.clear();
    return ids;
  }
};

// Every registered action meets every hostile shape of the business document, signed in as the
// company's owner (past every rights check): no crash, no sanitizer report, no 5xx, and no write
// from a refused call.
TEST_P(FuzzBusiness, SurviveHostileBusinessPayloads) {
  auto ids = arrange();
  ASSERT_FALSE(ids.order.empty());
  auto shapes = businessShapes(ids, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
  auto targets = allTargets();
  for (std::size_t t = GetParam(); t < targets.size(); t += kShards) {
    const auto& target = targets[t];
    for (const auto& [what, payload] : shapes) {
      json body =
          target.isFunction
              ? json{{"action", target.action()}, {"data", payload}, {"companyId", companyId}}
              : json{{"params", json::array({payload})}};
      body["clientInfo"] = {{"deviceId", "fuzz"}};
      check(target.name + " " + what, target.path, body.dump(), token);
    }
  }
  std::cout << "business payloads (shard " << GetParam() << "): " << payloads << std::endl;
  RecordProperty("payloads", payloads);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
}

INSTANTIATE_TEST_SUITE_P(Shard, FuzzBusiness, ::testing::Range<std::size_t>(0, kShards));

// Sends raw bytes on a new connection; answers the status of the reply, 0 when the server
// closed without one (which is right for a body that never arrives).
int rawExchange(int port, const std::string& bytes, bool closeAfter) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  timeval timeout{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  for (std::size_t sent = 0; sent < bytes.size();) {
    auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may refuse before reading everything
    sent += static_cast<std::size_t>(n);
  }
  if (closeAfter) shutdown(fd, SHUT_WR);
  std::string reply;
  char buffer[4096];
  while (reply.find("\r\n") == std::string::npos) {
    auto n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12) return 0;
  return std::stoi(reply.substr(9, 3));
}

std::string request(const std::string& path, const std::string& headers, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         headers + "\r\n" + body;
}

std::string chunked(const std::string& body, std::size_t piece) {
  std::ostringstream out;
  for (std::size_t i = 0; i < body.size(); i += piece) {
    auto part = body.substr(i, piece);
    out << std::hex << part.size() << "\r\n" << part << "\r\n";
  }
  out << "0\r\n\r\n";
  return out.str();
}

TEST_F(Fuzz, MalformedBodiesTransfersAndPathsAreRefusedCleanly) {
  const std::string call = R"({"action":"user/getUserInfo","data":{}})";
  const std::string deep =
      R"({"action":"user/getUserInfo","data":)" + nested("[", "]", 100'000) + "}";
  const std::string deepParams = R"({"params":[)" + nested("{\"a\":[", "]}", 30'000) + "]}";
  const std::vector<std::string> paths = {"/fn/pelor-app", "/obj/uni-id-co/login",
                                          "/obj/uni-captcha-co/getImageCaptcha",
                                          "/obj/uni-stat-receiver/report"};
  // Bodies that are not a well-formed call at all.
  const std::vector<std::string> bodies = {
      "",
      "{",
      "}",
      "[]",
      "null",
      "0",
      "\"x\"",
      "{\"action\":",
      R"({"action":5})",
      R"({"action":"","data":{}})",
      R"({"action":"x","data":"s"})",
      R"({"params":{}})",
      R"({"params":[1]})",
      R"({"params":"x"})",
      R"({"action":"user/getUserInfo","data":{},"companyId":{}})",
      "{\"action\":\"login\",\"data\":{\"username\":\"\xC0\xAF\xFF\"}}",  // not UTF-8
      "{\"params\":[{\"username\":\"\xED\xA0\x80\"}]}",
      R"({"params":[{"username":"\ud800"}]})",
      std::string(1, '\0'),
      "{\"a\":1}\0garbage",
      deep,
      deepParams,
      R"({"action":"user/getUserInfo","data":{},"data":[]})",
      "{\"action\":\"" + std::string(100'000, 'a') + "\"}",
  };
  for (const auto& path : paths)
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      check(path + " body " + std::to_string(b), path, bodies[b], "");
      check(path + " body " + std::to_string(b) + " signed in", path, bodies[b], token);
    }

  // Transfers: chunked in small and odd pieces, lengths that lie, bodies that stop early.
  struct Transfer {
    std::string what;
    std::string bytes;
    bool answerExpected;
  } transfers[] = {
      {"chunked", request("/fn/pelor-app", "Transfer-Encoding: chunked\r\n", chunked(call, 3)),
       true},
      {"chunked deep",
       request("/fn/pelor-app", "Transfer-Encoding: chunked\r\n", chunked(deep, 4096)), true},
      {"chunked huge size",
       request("/fn/pelor-app", "Transfer-Encoding: chunked\r\n", "FFFFFFFFFFFF\r\nabc"), false},
      {"chunked bad size",
       request("/fn/pelor-app", "Transfer-Encoding: chunked\r\n", "zz\r\nabc\r\n0\r\n\r\n"), true},
      {"chunked no end", request("/fn/pelor-app", "Transfer-Encoding: chunked\r\n", "3\r\nabc\r\n"),
       false},
      {"length over body", request("/fn/pelor-app", "Content-Length: 1000\r\n", call), false},
      {"length under body", request("/fn/pelor-app", "Content-Length: 5\r\n", call), true},
      {"length negative", request("/fn/pelor-app", "Content-Length: -1\r\n", call), true},
      {"length huge", request("/fn/pelor-app", "Content-Length: 99999999999999999999\r\n", call),
       true},
      {"two lengths", request("/fn/pelor-app", "Content-Length: 3\r\nContent-Length: 40\r\n", call),
       true},
      {"headers cut", "POST /fn/pelor-app HTTP/1.1\r\nHost: x\r\nContent-Le", false},
      {"header line huge",
       request("/fn/pelor-app", "X-A: " + std::string(200'000, 'a') + "\r\n", call), true},
      {"many headers",
       request(
           "/fn/pelor-app",
           [] {
             std::string h;
             for (int i = 0; i < 5000; ++i) h += "X-" + std::to_string(i) + ": 1\r\n";
             return h;
           }(),
           call),
       true},
      {"bad request line", "GARBAGE\r\n\r\n", true},
      {"bad version", "POST /fn/pelor-app HTTP/9.9\r\n\r\n", true},
      {"token header huge",
       request("/fn/pelor-app",
               "token: " + std::string(100'000, 't') +
                   "\r\nContent-Length: " + std::to_string(call.size()) + "\r\n",
               call),
       true},
  };
  for (const auto& t : transfers) {
    ++payloads;
    auto before = currentCounts();
    auto status = rawExchange(server->port, t.bytes, true);
    if (status >= 500 || status < 0 || (t.answerExpected && status == 0))
      faults.push_back("transfer " + t.what + ": status " + std::to_string(status));
    if (wrote(before, currentCounts())) faults.push_back("transfer " + t.what + " wrote");
    ASSERT_TRUE(server->running()) << "the server fell at transfer " << t.what;
  }

  // Paths: every route family with traversal, encoding and size tricks.
  const std::vector<std::string> getPaths = {"/file/..%2F..%2Fvendalo.db",
                                             "/file/../vendalo.db",
                                             "/file/%2e%2e/%2e%2e/vendalo.db",
                                             "/file/upload-tmp/x",
                                             "/file/%00",
                                             "/file/a%00b",
                                             "/file/" + std::string(5000, 'a'),
                                             "/file/" + nested("a/", "", 2000),
                                             "/file/%C0%AF",
                                             "/file/%FF%FE",
                                             "/fn/../file/x",
                                             "/obj/uni-id-co/..%2F..%2Ffile",
                                             "/%2e%2e/%2e%2e/etc/passwd",
                                             "/index.html/../../etc/passwd",
                                             "/" + std::string(20'000, 'x')};
  for (const auto& path : getPaths) {
    ++payloads;
    auto res = client().Get(path.c_str());
    if (!res || res->status >= 500 || res->status == 200)
      faults.push_back("GET " + path.substr(0, 80) + ": " +
                       (res ? std::to_string(res->status) : "no answer"));
  }
  const std::vector<std::string> postPaths = {"/fn/%2e%2e",
                                              "/fn/pelor-app/extra",
                                              "/obj/uni-id-co",
                                              "/obj/uni-id-co/login/x",
                                              "/obj/uni-id-co/%00",
                                              "/obj/" + std::string(5000, 'o') + "/m",
                                              "/fn/" + std::string(5000, 'f')};
  for (const auto& path : postPaths) check("POST " + path.substr(0, 80), path, call, token);

  // Uploads: the cloud path is the request's own path inside the storage.
  const std::vector<std::string> cloudPaths = {
      "../x.png",
      "a/./b.png",
      "%2e%2e/x.png",
      "a\\b.png",
      "/",
      "",
      std::string(600, 'p'),
      "cloud-file/" + companyId + "/goods/" + std::string(300, 'n') + ".png",
      "cloud-file/" + companyId + "/goods/\xFF.png",
      "cloud-file/" + companyId + "/goods/a\0.png"s,
      "cloud-file/" + companyId + "/../../x.png",
      "cloud-file/other/goods/a.png",
      nested("d/", "", 300)};
  for (const auto& cloudPath : cloudPaths) {
    ++payloads;
    httplib::MultipartFormDataItems items = {{"cloudPath", cloudPath, "", ""},
                                             {"file", "DATA", "a.png", "image/png"}};
    auto res = client().Post("/file", {{"token", token}}, items);
    if (!res || res->status >= 500 || res->status == 200)
      faults.push_back("upload " + cloudPath.substr(0, 80) + ": " +
                       (res ? std::to_string(res->status) : "no answer"));
  }
  // The same upload into the caller's own company folder is legal: the refusals above are
  // about the paths, not about uploading.
  httplib::MultipartFormDataItems legal = {
      {"cloudPath", "cloud-file/" + companyId + "/goods/a.png", "", ""},
      {"file", "DATA", "a.png", "image/png"}};
  auto stored = client().Post("/file", {{"token", token}}, legal);
  EXPECT_TRUE(stored && stored->status == 200) << (stored ? stored->body : "no answer");

  std::cout << "fuzz payloads (bodies, transfers, paths): " << payloads << std::endl;
  RecordProperty("payloads", payloads);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
}

}  // namespace
