// Clerks of one company posting at once (bench/business.sh):
//   pelor-bench-business --port P --database URL [--clients 48] [--seconds 60]
// Each client signs in as the demo owner and loops: a sale (saved, approved, taken out of
// stock), a cancel of one of its sales' stock step, a stock-in, a receipt settling one of its
// approved sales (made and approved). Prints per call the count, business refusals, how many
// answered "server-busy", HTTP 5xx and lost calls, p50/p99; then checks the company's ledger
// invariants on the database and prints every violation. Exits 1 when a call answered busy
// more than 0.5 % of the time or an invariant is broken.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "stock/stock_engine.h"
#include "store/postgres_database.h"
#include "tally.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Args {
  int port = 0;
  int clients = 48;
  int seconds = 60;
  std::string database;
};

Args parse(int argc, char** argv) {
  Args args;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--port") args.port = std::stoi(value);
    if (key == "--clients") args.clients = std::stoi(value);
    if (key == "--seconds") args.seconds = std::stoi(value);
    if (key == "--database") args.database = value;
  }
  return args;
}

struct Company {
  std::string token, id, warehouse;
  std::vector<std::string> customers;
  std::vector<std::pair<std::string, std::string>> goods;  // id, unit
};

class Client {
 public:
  Client(int port, const Company& company, std::map<std::string, Tally>& tallies, unsigned seed)
      : http_("127.0.0.1", port), company_(company), tallies_(tallies), random_(seed) {
    http_.set_keep_alive(true);
    http_.set_tcp_nodelay(true);
    http_.set_read_timeout(60, 0);
  }

  void run(Clock::time_point until) {
    for (long round = 0; Clock::now() < until; ++round) {
      switch (round % 5) {
        case 0:
        case 3:
          sale();
          break;
        case 1:
          cancel();
          break;
        case 2:
          stockIn();
          break;
        case 4:
          receipt();
          break;
      }
    }
  }

 private:
  // The inner answer, counted under `name`; null when the call failed.
  json call(const std::string& name, const std::string& action, const json& data) {
    auto started = Clock::now();
    auto res =
        http_.Post("/fn/pelor-app", {{"token", company_.token}},
                   json{{"action", action}, {"data", data}, {"companyId", company_.id}}.dump(),
                   "application/json");
    auto& t = tallies_[name];
    t.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (!res) return ++t.lost, json();
    if (res->status >= 500) return ++t.status5xx, json();
    auto answer = json::parse(res->body, nullptr, false);
    auto inner = answer.is_object() ? answer.value("data", json()) : json();
    if (!inner.is_object()) return ++t.lost, json();
    if (inner["code"] == 0) return ++t.ok, inner;
    if (inner["code"] == "server-busy")
      ++t.busy;
    else
      ++t.refused, ++t.reasons[inner.value("message", inner["code"].dump())];
    return json();
  }

  template <typename T>
  const T& pick(const std::vector<T>& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random_)];
  }

  void sale() {
    json lines = json::array();
    int64_t total = 0;
    for (int i = 0; i < 2; ++i) {
      const auto& [goods, unit] = pick(company_.goods);
      int qty = 1 + static_cast<int>(random_() % 3);
      lines.push_back(
          {{"goods_id", goods}, {"goods_unit", unit}, {"goods_cnt", qty}, {"goods_price", 1000}});
      total += qty * 1000;
    }
    auto customer = pick(company_.customers);
    auto saved = call("sale: save", "sales/orders/saveOrders",
                      {{"ordersId", ""},
                       {"data",
                        {{"store_id", customer},
                         {"remark", std::to_string(random_())},
                         {"orders_goods", lines}}}});
    if (saved.is_null()) return;
    std::string id = saved["data"];
    if (call("sale: approve", "sales/orders/approvedOrders", {{"ordersId", id}}).is_null()) return;
    approved_.push_back({id, customer, total});
    if (call("sale: stock-out", "sales/orders/applyStockOrders",
             {{"ordersId", id}, {"warehouseId", company_.warehouse}})
            .is_null())
      return;
    applied_.push_back(id);
  }

  void cancel() {
    if (applied_.empty()) return;
    auto id = applied_.back();
    applied_.pop_back();
    call("cancel", "sales/orders/cancelOrders", {{"ordersId", id}});
  }

  void stockIn() {
    const auto& [goods, unit] = pick(company_.goods);
    call("stock-in", "stock/orders/intoOrders",
         {{"data",
           {{"stk_type", 9},
            {"warehouse_id", company_.warehouse},
            {"remark", std::to_string(random_())},
            {"orders_goods",
             {{{"goods_id", goods},
               {"goods_unit", unit},
               {"goods_cnt", 5},
               {"goods_price", 500}}}}}}});
  }

  void receipt() {
    if (approved_.empty()) return;
    auto sale = approved_.back();
    approved_.pop_back();
    auto made = call(
        "receipt: create", "finance/receipt/createOrders",
        {{"ordersId", ""},
         {"data",
          {{"settle_type", 10},
           {"biz_type", 1},
           {"biz_id", sale.customer},
           {"account_id", "10"},
           {"actual_money", sale.total},
           {"orders_list",
            {{{"orders_id", sale.id}, {"orders_type", "sales"}, {"settle_money", sale.total}}}}}}});
    if (!made.is_null())
      call("receipt: approve", "finance/receipt/approvedOrders", {{"ordersId", made["data"]}});
  }

  struct Sale {
    std::string id, customer;
    int64_t total;
  };
  httplib::Client http_;
  const Company& company_;
  std::map<std::string, Tally>& tallies_;
  std::mt19937 random_;
  std::vector<std::string> applied_;
  std::vector<Sale> approved_;
};

json post(httplib::Client& http, const std::string& path, const json& body,
          const std::string& token = "") {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("token", token);
  auto res = http.Post(path, headers, body.dump(), "application/json");
  return res ? json::parse(res->body, nullptr, false) : json();
}

// The value at `pointer`, null when any step is missing.
json at(const json& value, const std::string& pointer) {
  json::json_pointer p(pointer);
  return value.is_object() && value.contains(p) ? value.at(p) : json();
}
std::string textAt(const json& value, const std::string& pointer) {
  auto v = at(value, pointer);
  return v.is_string() ? v.get<std::string>() : "";
}

bool discover(int port, Company& company) {
  httplib::Client http("127.0.0.1", port);
  auto login = post(http, "/obj/uni-id-co/login",
                    {{"params", {{{"username", "demo"}, {"password", "vendalo2026"}}}},
                     {"clientInfo", {{"deviceId", "bench"}}}});
  company.token = textAt(login, "/data/newToken/token");
  auto fn = [&](const std::string& action, const json& data) {
    return at(post(http, "/fn/pelor-app",
                   {{"action", action}, {"data", data}, {"companyId", company.id}}, company.token),
              "/data/data");
  };
  company.id = textAt(fn("user/getUserLoginInfo", json::object()), "/companyInfo/_id");
  auto rows = [](const json& page) {
    return page.is_array() ? page : page.is_object() ? page.value("data", json::array()) : json();
  };
  for (const auto& c : rows(fn("store/index/listStore", {{"pageSize", 50}})))
    company.customers.push_back(c["_id"]);
  for (const auto& g : rows(fn("goods/index/listGoods", {{"pageSize", 50}})))
    if (g.value("trace_type", 0) == 0) company.goods.emplace_back(g["_id"], g["unit"]);
  auto warehouses = rows(fn("stock/warehouse/list", json::object()));
  if (!warehouses.empty()) company.warehouse = warehouses[0]["_id"];
  std::cerr << "demo company: " << company.customers.size() << " customers, "
            << company.goods.size() << " goods"
            << (company.warehouse.empty() ? ", no warehouse" : "") << std::endl;
  return !company.token.empty() && !company.id.empty() && !company.customers.empty() &&
         !company.goods.empty() && !company.warehouse.empty();
}

// What the ledgers promise after any history: stock as the engine checks it, and every
// order's settlement caches equal to its live settlement lines and applications.
std::vector<std::string> invariants(const std::string& database, const std::string& companyId) {
  pelor::store::PostgresDatabase db(database, 1);
  auto conn = db.acquire();
  auto out = pelor::stock::checkInvariants(*conn, companyId);
  for (const auto& o : conn->query(
           "SELECT o.orders_no, o.orders_total_money, o.settle_state, o.settle_money + "
           "o.settle_discount_money + o.settle_chargeoff_money AS onsettle, CAST(COALESCE((SELECT "
           "SUM(l.settle_money) FROM settle_line l JOIN settle_orders s ON s.company_id = "
           "l.company_id AND s._id = l.settle_orders_id WHERE l.company_id = o.company_id AND "
           "l.orders_id = o._id AND s.void = 0 AND s.state >= 1), 0) AS BIGINT) AS lines, "
           "CAST(COALESCE((SELECT SUM(a.cash + a.discount + a.chargeoff) FROM settle_apply a "
           "WHERE a.company_id = o.company_id AND a.orders_id = o._id), 0) AS BIGINT) AS applied "
           "FROM orders o WHERE o.company_id = ?",
           {companyId})) {
    auto onsettle = o.integer("onsettle");
    auto open = o.integer("orders_total_money") - onsettle;
    auto state = open == 0 ? 9 : onsettle == 0 ? 0 : 1;
    if (onsettle != o.integer("lines") || onsettle != o.integer("applied") ||
        o.integer("settle_state") != state)
      out.push_back("settlement caches of " + o.text("orders_no"));
  }
  for (const auto& d : conn->query(
           "SELECT s.orders_no, s.actual_money, s.state, s.void, CAST(COALESCE((SELECT "
           "SUM(receipt_delta - payment_delta) FROM account_flow f WHERE f.company_id = "
           "s.company_id AND f.source_id = s._id), 0) AS BIGINT) AS moved FROM settle_orders s "
           "WHERE s.company_id = ? AND s.orders_type = 'receipt'",
           {companyId})) {
    bool counts = d.integer("void") == 0 && d.integer("state") >= 1;
    if (d.integer("moved") != (counts ? d.integer("actual_money") : 0))
      out.push_back("account movement of " + d.text("orders_no"));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parse(argc, argv);
  if (args.port == 0 || args.database.empty()) {
    std::cerr << "usage: pelor-bench-business --port P --database URL [--clients N] [--seconds S]"
              << std::endl;
    return 2;
  }
  Company company;
  if (!discover(args.port, company)) {
    std::cerr << "the demo company could not be read" << std::endl;
    return 1;
  }
  std::vector<std::map<std::string, Tally>> tallies(static_cast<std::size_t>(args.clients));
  std::vector<std::thread> threads;
  auto until = Clock::now() + std::chrono::seconds(args.seconds);
  for (int c = 0; c < args.clients; ++c)
    threads.emplace_back([&, c] {
      Client(args.port, company, tallies[static_cast<std::size_t>(c)], 1000u + c).run(until);
    });
  for (auto& t : threads) t.join();

  std::map<std::string, Tally> byCall;
  Tally all;
  for (const auto& perClient : tallies)
    for (const auto& [name, t] : perClient) {
      byCall[name].add(t);
      all.add(t);
    }
  std::printf("%d clients for %d s; latencies in ms; 'refused' are other business answers\n",
              args.clients, args.seconds);
  std::printf("%-18s %8s %8s %8s %8s %7s %5s %5s %8s %8s\n", "call", "calls", "ok", "refused",
              "busy", "busy %", "5xx", "lost", "p50", "p99");
  bool tooBusy = false;
  auto line = [&](const std::string& name, Tally& t) {
    auto calls = static_cast<double>(t.ms.size());
    double busy = calls ? 100.0 * static_cast<double>(t.busy) / calls : 0;
    tooBusy = tooBusy || busy >= 0.5;
    std::printf("%-18s %8zu %8ld %8ld %8ld %6.2f%% %5ld %5ld %8.1f %8.1f\n", name.c_str(),
                t.ms.size(), t.ok, t.refused, t.busy, busy, t.status5xx, t.lost, t.percentile(0.5),
                t.percentile(0.99));
  };
  for (auto& [name, t] : byCall) line(name, t);
  line("all calls", all);
  for (const auto& [message, n] : all.reasons)
    std::printf("  refused %ld× %s\n", n, message.c_str());
  auto broken = invariants(args.database, company.id);
  std::printf("invariant violations: %zu\n", broken.size());
  for (const auto& b : broken) std::printf("  %s\n", b.c_str());
  return tooBusy || !broken.empty() || all.status5xx || all.lost ? 1 : 0;
}
