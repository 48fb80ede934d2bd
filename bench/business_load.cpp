// Clerks of the demo companies posting at once (bench/business.sh):
//   pelor-bench-business --ports P[,P2...] (--database URL | --data DIR) [--clients 48]
//                        [--seconds 60] [--companies 2] [--vacuum 1]
//                        [--listers N [--warm-up S] [--beside mix|exports] [--server-pid PID]]
// Each client signs in as the demo owner, works in one of the two demo companies (taking turns;
// with --companies 1 all work in the first)
// through one of the servers (taking turns), and loops over the postings of a trading day: a
// sale (saved, approved, taken out of stock), a delivery order made from one of its sales, a
// purchase (saved, approved, taken into stock) paid by a payment (made and approved), a receipt
// for one of its sales (made and approved), a refund of one unit of one of its shipped sales
// (the sale read, the refund saved and approved), and a void of one of its receipts.
// Prints per company and call the count, business refusals, how many answered "server-busy",
// HTTP 5xx and lost calls, p50/p99, and how far apart the postings' p50s are; then checks each
// company's ledger invariants on the database and prints every violation.
// With --listers N, N clients of the second company list its sales orders, first while the
// first company is idle, then while the clients post in the first company only: prints the
// list's p50/p99 of both. The listers go through the last of the ports, the clients through
// the first. With --beside exports the clients of the first company export its whole list of
// sales orders instead of posting. With --server-pid the server's resident memory is sampled:
// printed as it was before the clients started and at its peak beside them.
// With --warm-up S the clients first post for S seconds unmeasured. With --vacuum 1 a
// PostgreSQL database is vacuumed and analysed before the mix, as in the steady state. A PostgreSQL
// database is vacuumed and analysed before the lists are measured, as a running one's autovacuum
// keeps it: a new database's first minute, before its first autovacuum, is slower than that
// steady state (dead rows pile up in the posted tables and their statistics are empty).
// Exits 1 when a call answered busy, an answer was lost or an invariant is broken.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stock/stock_engine.h"
#include "store/postgres_database.h"
#include "store/sqlite_database.h"
#include "tally.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace store = pelor::store;

struct Args {
  std::vector<int> ports;
  int clients = 48;
  int seconds = 60;
  int listers = 0;
  int warmUp = 0;
  int companies = 2;
  bool vacuum = false;
  std::string beside = "mix";
  int serverPid = 0;
  std::string database, data;
};

Args parse(int argc, char** argv) {
  Args args;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--ports") {
      std::stringstream list(value);
      for (std::string port; std::getline(list, port, ',');) args.ports.push_back(std::stoi(port));
    }
    if (key == "--clients") args.clients = std::stoi(value);
    if (key == "--seconds") args.seconds = std::stoi(value);
    if (key == "--listers") args.listers = std::stoi(value);
    if (key == "--warm-up") args.warmUp = std::stoi(value);
    if (key == "--companies") args.companies = std::stoi(value);
    if (key == "--vacuum") args.vacuum = value == "1";
    if (key == "--beside") args.beside = value;
    if (key == "--server-pid") args.serverPid = std::stoi(value);
    if (key == "--database") args.database = value;
    if (key == "--data") args.data = value;
  }
  return args;
}

struct Company {
  std::string name, token, id, warehouse;
  std::vector<std::string> customers, suppliers;
  std::vector<std::pair<std::string, std::string>> goods;  // id, unit
};

using Tallies = std::map<std::string, Tally>;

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

// A client of one company on one server; answers are counted by call name.
class Caller {
 public:
  Caller(int port, const Company& company, Tallies& tallies)
      : http_("127.0.0.1", port), company_(company), tallies_(tallies) {
    http_.set_keep_alive(true);
    http_.set_tcp_nodelay(true);
    http_.set_read_timeout(60, 0);
  }

  virtual ~Caller() = default;
  // Calls until `until`.
  virtual void run(Clock::time_point until) = 0;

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

 protected:
  httplib::Client http_;
  const Company& company_;
  Tallies& tallies_;
};

class Clerk : public Caller {
 public:
  Clerk(int port, const Company& company, Tallies& tallies, unsigned seed)
      : Caller(port, company, tallies), random_(seed) {}

  void run(Clock::time_point until) override {
    for (long round = 0; Clock::now() < until; ++round) {
      switch (round % 6) {
        case 0:
          sale();
          break;
        case 1:
          delivery();
          break;
        case 2:
          purchase();
          break;
        case 3:
          receipt();
          break;
        case 4:
          refund();
          break;
        case 5:
          voidReceipt();
          break;
      }
    }
  }

 private:
  struct Sale {
    std::string id, customer;
    int64_t total;
  };

  template <typename T>
  const T& pick(const std::vector<T>& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random_)];
  }
  template <typename T>
  static T take(std::vector<T>& list) {
    auto last = std::move(list.back());
    list.pop_back();
    return last;
  }

  json lines(int64_t price, int64_t& total) {
    json out = json::array();
    for (int i = 0; i < 2; ++i) {
      const auto& [goods, unit] = pick(company_.goods);
      int qty = 1 + static_cast<int>(random_() % 3);
      out.push_back(
          {{"goods_id", goods}, {"goods_unit", unit}, {"goods_cnt", qty}, {"goods_price", price}});
      total += qty * price;
    }
    return out;
  }

  // Saved, approved and moved through the warehouse; the id, or "" when a step failed.
  std::string trade(const std::string& kind, const std::string& folder, json data) {
    data["remark"] = std::to_string(random_());
    auto saved = call(kind + ": save", folder + "/saveOrders", {{"ordersId", ""}, {"data", data}});
    if (saved.is_null()) return "";
    std::string id = saved["data"];
    if (call(kind + ": approve", folder + "/approvedOrders", {{"ordersId", id}}).is_null())
      return "";
    if (call(kind + (kind == "sale" ? ": stock-out" : ": stock-in"), folder + "/applyStockOrders",
             {{"ordersId", id}, {"warehouseId", company_.warehouse}})
            .is_null())
      return "";
    return id;
  }

  // Made and approved; the money document's id, or "" when a step failed.
  std::string settle(const std::string& family, int type, const std::string& ordersType,
                     const Sale& order) {
    auto made = call(family + ": create", "finance/" + family + "/createOrders",
                     {{"ordersId", ""},
                      {"data",
                       {{"settle_type", type},
                        {"biz_id", order.customer},
                        {"account_id", "10"},
                        {"actual_money", order.total},
                        {"orders_list",
                         {{{"orders_id", order.id},
                           {"orders_type", ordersType},
                           {"settle_money", order.total}}}}}}});
    if (made.is_null()) return "";
    std::string id = made["data"];
    auto approved =
        call(family + ": approve", "finance/" + family + "/approvedOrders", {{"ordersId", id}});
    return approved.is_null() ? "" : id;
  }

  void sale() {
    int64_t total = 0;
    auto customer = pick(company_.customers);
    auto id = trade("sale", "sales/orders",
                    {{"store_id", customer}, {"orders_goods", lines(1000, total)}});
    if (id.empty()) return;
    unpaid_.push_back({id, customer, total});
    shipped_.push_back({id, customer, total});
    refundable_.push_back({id, customer, total});
  }

  void delivery() {
    if (shipped_.empty()) return;
    call("delivery: create", "deliver/orders/createOrdersByWith",
         {{"type", "sales"},
          {"datas",
           {{{"ordersId", take(shipped_).id},
             {"bizInfo",
              {{"name", "压测客户"},
               {"contact", "王五"},
               {"telephone", "13800000000"},
               {"address", "中山路1号"},
               {"regions", {"广东省", "广州市", "天河区"}},
               {"regioncode", "440106"}}}}}}});
  }

  void purchase() {
    int64_t total = 0;
    auto supplier = pick(company_.suppliers);
    auto id = trade("purchase", "purchase/orders",
                    {{"supplier_id", supplier}, {"orders_goods", lines(500, total)}});
    if (!id.empty()) settle("payment", 20, "purchase", {id, supplier, total});
  }

  void receipt() {
    if (unpaid_.empty()) return;
    auto sale = take(unpaid_);
    auto id = settle("receipt", 10, "sales", sale);
    if (!id.empty()) receipts_.push_back({id, sale});
  }

  // One unit of the sale's first line back, read from the sale as the page reads it.
  void refund() {
    if (refundable_.empty()) return;
    auto sale = take(refundable_);
    auto read = call("refund: read sale", "sales/orders/getOrders", {{"ordersId", sale.id}});
    auto line = at(read, "/data/orders_goods/0");
    if (!line.is_object()) return;
    auto saved = call("refund: save", "sales/refund/saveOrders",
                      {{"ordersId", ""},
                       {"data",
                        {{"store_id", sale.customer},
                         {"src_orders_id", sale.id},
                         {"remark", std::to_string(random_())},
                         {"orders_goods",
                          {{{"goods_id", line["goods_id"]},
                            {"goods_unit", line["goods_unit"]},
                            {"goods_cnt", 1},
                            {"goods_price", line["goods_price"]},
                            {"src_line_id", line["line_id"]}}}}}}});
    if (!saved.is_null())
      call("refund: approve", "sales/refund/approvedOrders", {{"ordersId", saved["data"]}});
  }

  // The sale owes its money again.
  void voidReceipt() {
    if (receipts_.empty()) return;
    auto [id, sale] = take(receipts_);
    if (!call("void: receipt", "finance/receipt/deleteOrders", {{"ordersId", id}}).is_null())
      unpaid_.push_back(sale);
  }

  std::mt19937 random_;
  std::vector<Sale> unpaid_, shipped_, refundable_;
  std::vector<std::pair<std::string, Sale>> receipts_;
};

// Reads the company's first page of sales orders, as the list view does.
class Lister : public Caller {
 public:
  using Caller::Caller;
  void run(Clock::time_point until) override {
    while (Clock::now() < until)
      call("list orders", "sales/orders/listOrders", {{"pageNo", 1}, {"pageSize", 20}});
  }
};

// Exports the company's whole list of sales orders, as the list view's export button does.
class Exporter : public Caller {
 public:
  using Caller::Caller;
  void run(Clock::time_point until) override {
    while (Clock::now() < until) call("export orders", "sales/orders/exportOrders", json::object());
  }
};

// The server's resident memory in MB, sampled every 50 ms from start until stop.
class MemorySampler {
 public:
  explicit MemorySampler(int pid) : pid_(pid) {}
  static double residentMb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
  }
  void start() {
    if (!pid_) return;
    thread_ = std::thread([this] {
      while (!done_) {
        peak_ = std::max(peak_.load(), residentMb(pid_));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  double stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  int pid_;
  std::atomic<bool> done_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

// The demo owner's companies with what their postings need; a supplier is made where none is.
bool discover(int port, std::vector<Company>& companies) {
  httplib::Client http("127.0.0.1", port);
  auto login = post(http, "/obj/uni-id-co/login",
                    {{"params", {{{"username", "demo"}, {"password", "vendalo2026"}}}},
                     {"clientInfo", {{"deviceId", "bench"}}}});
  auto token = textAt(login, "/data/newToken/token");
  if (token.empty()) {
    std::cerr << "the demo owner's sign-in answered " << login.dump() << std::endl;
    return false;
  }
  auto fn = [&](const Company& c, const std::string& action, const json& data) {
    return at(post(http, "/fn/pelor-app", {{"action", action}, {"data", data}, {"companyId", c.id}},
                   token),
              "/data/data");
  };
  auto rows = [](const json& page) {
    return page.is_array() ? page : page.is_object() ? page.value("data", json::array()) : json();
  };
  for (const auto& c : rows(fn({}, "user/getUserCompanys", json::object()))) {
    Company company{c.value("name", ""), token, c.value("_id", ""), "", {}, {}, {}};
    if (company.name != "演示公司" && company.name != "演示分公司") continue;
    for (const auto& s : rows(fn(company, "store/index/listStore", {{"pageSize", 50}})))
      company.customers.push_back(s["_id"]);
    for (const auto& g : rows(fn(company, "goods/index/listGoods", {{"pageSize", 50}})))
      if (g.value("trace_type", 0) == 0) company.goods.emplace_back(g["_id"], g["unit"]);
    for (const auto& s : rows(fn(company, "supplierv2/index/listSupplier", {{"pageSize", 5}})))
      company.suppliers.push_back(s["_id"]);
    if (company.suppliers.empty())
      company.suppliers.push_back(
          textAt(fn(company, "supplierv2/index/saveSupplier",
                    {{"supplierId", ""}, {"data", {{"name", "压测供应商"}, {"state", 1}}}}),
                 "/_id"));
    auto warehouses = rows(fn(company, "stock/warehouse/list", json::object()));
    if (!warehouses.empty()) company.warehouse = warehouses[0]["_id"];
    std::cerr << company.name << ": " << company.customers.size() << " customers, "
              << company.goods.size() << " goods"
              << (company.warehouse.empty() ? ", no warehouse" : "") << std::endl;
    if (company.customers.empty() || company.goods.empty() || company.warehouse.empty() ||
        company.suppliers.front().empty())
      return false;
    companies.push_back(std::move(company));
  }
  // The head company first: the listers' company is the other.
  std::sort(companies.begin(), companies.end(), [](const Company& a, const Company& b) {
    return a.name == "演示公司" && b.name != a.name;
  });
  if (companies.size() != 2)
    std::cerr << "the demo owner works in " << companies.size() << " of the demo companies"
              << std::endl;
  return companies.size() == 2;
}

std::unique_ptr<pelor::store::Database> openStore(const Args& args) {
  if (!args.database.empty())
    return std::make_unique<pelor::store::PostgresDatabase>(args.database, 1);
  return std::make_unique<pelor::store::SqliteDatabase>(
      std::filesystem::path(args.data) / "vendalo.db", 1);
}

// What the ledgers promise after any history: stock as the engine checks it, every order's
// settlement caches equal to its live settlement lines and applications, and every money
// document's account movement.
std::vector<std::string> invariants(pelor::store::Database& db, const std::string& companyId) {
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
           "SELECT s.orders_no, s.orders_type, s.actual_money, s.state, s.void, "
           "CAST(COALESCE((SELECT SUM(receipt_delta - payment_delta) FROM account_flow f WHERE "
           "f.company_id = s.company_id AND f.source_id = s._id), 0) AS BIGINT) AS moved FROM "
           "settle_orders s WHERE s.company_id = ? AND s.orders_type IN ('receipt', 'payment')",
           {companyId})) {
    bool counts = d.integer("void") == 0 && d.integer("state") >= 1;
    auto sign = d.text("orders_type") == "receipt" ? 1 : -1;
    if (d.integer("moved") != (counts ? sign * d.integer("actual_money") : 0))
      out.push_back("account movement of " + d.text("orders_no"));
  }
  // Every number a counter issued names one document: none lost, none issued twice.
  for (const auto& c : conn->query("SELECT kind, period_key, last_seq FROM code_counter WHERE "
                                   "company_id = ? AND kind LIKE 'orders:%'",
                                   {companyId})) {
    auto type = c.text("kind").substr(7);
    std::string table = type == "deliver"                        ? "deliver_orders"
                        : type == "stock"                        ? "stock_orders"
                        : type == "receipt" || type == "payment" ? "settle_orders"
                                                                 : "orders";
    store::Params params{companyId, c.text("period_key") + "%"};
    std::string sql = "SELECT COUNT(*) AS n, COUNT(DISTINCT orders_no) AS d FROM " + table +
                      " WHERE company_id = ? AND orders_no LIKE ?";
    if (table == "orders" || table == "settle_orders") {
      sql += " AND orders_type = ?";
      params.push_back(type);
    }
    auto issued = conn->queryOne(sql, params);
    if (issued->integer("n") != c.integer("last_seq") ||
        issued->integer("d") != issued->integer("n"))
      out.push_back("numbers of " + c.text("period_key") + ": " +
                    std::to_string(c.integer("last_seq")) + " issued, " +
                    std::to_string(issued->integer("n")) + " documents, " +
                    std::to_string(issued->integer("d")) + " distinct");
  }
  return out;
}

struct Run {
  std::vector<Tallies> perClient;
  double seconds = 0;
};

// `count` clients made by `make(client index)`, run together until `seconds` pass.
template <typename Make>
Run runClients(int count, int seconds, Make make) {
  Run run;
  run.perClient.resize(static_cast<std::size_t>(count));
  std::vector<std::thread> threads;
  auto started = Clock::now();
  auto until = started + std::chrono::seconds(seconds);
  for (int c = 0; c < count; ++c)
    threads.emplace_back(
        [&, c] { make(c, run.perClient[static_cast<std::size_t>(c)])->run(until); });
  for (auto& t : threads) t.join();
  run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return run;
}

// Prints each call's line and answers whether any was busy, lost or a 5xx; `all` gets them all.
bool report(Tallies& byCall, Tally& all) {
  std::printf("  %-20s %7s %7s %7s %6s %5s %5s %8s %8s\n", "call", "calls", "ok", "refused", "busy",
              "5xx", "lost", "p50", "p99");
  bool failed = false;
  for (auto& [name, t] : byCall) {
    failed = failed || t.busy || t.status5xx || t.lost;
    std::printf("  %-20s %7zu %7ld %7ld %6ld %5ld %5ld %8.1f %8.1f\n", name.c_str(), t.ms.size(),
                t.ok, t.refused, t.busy, t.status5xx, t.lost, t.percentile(0.5),
                t.percentile(0.99));
    all.add(t);
  }
  for (const auto& [name, t] : byCall)
    for (const auto& [message, n] : t.reasons)
      std::printf("  refused %ld× %s: %s\n", n, name.c_str(), message.c_str());
  return failed;
}

// How far apart the p50s of a company's postings (its writes) are: the slowest over the fastest.
void spread(Tallies& byCall) {
  double low = 0, high = 0;
  std::string slowest, fastest;
  for (auto& [name, t] : byCall) {
    if (name.find("read") != std::string::npos || t.ms.empty()) continue;
    auto p50 = t.percentile(0.5);
    if (fastest.empty() || p50 < low) low = p50, fastest = name;
    if (slowest.empty() || p50 > high) high = p50, slowest = name;
  }
  if (low > 0)
    std::printf("  postings' p50 spread: %.2f× (%s %.1f ms over %s %.1f ms)\n", high / low,
                slowest.c_str(), high, fastest.c_str(), low);
}

int mix(const Args& args, std::vector<Company>& companies) {
  companies.resize(std::clamp<std::size_t>(static_cast<std::size_t>(args.companies), 1, 2));
  if (args.vacuum && !args.database.empty())
    openStore(args)->acquire()->executeScript("VACUUM ANALYZE");
  auto run = runClients(args.clients, args.seconds, [&](int c, Tallies& tallies) {
    auto& company = companies[static_cast<std::size_t>(c) % companies.size()];
    auto port = args.ports[static_cast<std::size_t>(c) % args.ports.size()];
    return std::make_unique<Clerk>(port, company, tallies, std::random_device()());
  });
  std::printf(
      "%d clients on %zu server(s) for %.0f s, taking turns between %zu companies; "
      "latencies in ms; 'refused' are other business answers\n",
      args.clients, args.ports.size(), run.seconds, companies.size());
  bool failed = false;
  Tally all;
  auto db = openStore(args);
  for (std::size_t k = 0; k < companies.size(); ++k) {
    Tallies byCall;
    for (std::size_t c = k; c < run.perClient.size(); c += companies.size())
      for (const auto& [name, t] : run.perClient[c]) byCall[name].add(t);
    std::printf("%s\n", companies[k].name.c_str());
    failed = report(byCall, all) || failed;
    spread(byCall);
    auto broken = invariants(*db, companies[k].id);
    std::printf("  invariant violations: %zu\n", broken.size());
    for (const auto& b : broken) std::printf("    %s\n", b.c_str());
    failed = failed || !broken.empty();
  }
  std::printf("all calls: %zu, %.0f calls/s, %ld busy, p50 %.1f ms, p99 %.1f ms\n", all.ms.size(),
              static_cast<double>(all.ms.size()) / run.seconds, all.busy, all.percentile(0.5),
              all.percentile(0.99));
  return failed ? 1 : 0;
}

// The second company's list read, alone and beside the first company's postings (or exports).
int isolation(const Args& args, std::vector<Company>& companies) {
  const auto& posting = companies[0];
  const auto& listing = companies[1];
  bool exports = args.beside == "exports";
  auto lister = [&](int, Tallies& tallies) {
    return std::make_unique<Lister>(args.ports.back(), listing, tallies);
  };
  auto poster = [&](int, Tallies& tallies) -> std::unique_ptr<Caller> {
    if (exports) return std::make_unique<Exporter>(args.ports.front(), posting, tallies);
    return std::make_unique<Clerk>(args.ports.front(), posting, tallies, std::random_device()());
  };
  if (args.warmUp > 0 && !exports) runClients(args.clients, args.warmUp, poster);
  if (!args.database.empty()) openStore(args)->acquire()->executeScript("VACUUM ANALYZE");
  if (exports) {
    auto counted = openStore(args)->acquire()->queryOne(
        "SELECT COUNT(*) AS n FROM orders WHERE company_id = ? AND orders_type = 'sales'",
        {posting.id});
    std::printf("%s has %lld sales orders to export\n", posting.name.c_str(),
                static_cast<long long>(counted->integer("n")));
  }
  auto alone = runClients(args.listers, args.seconds, lister);
  MemorySampler memory(args.serverPid);
  auto before = args.serverPid ? MemorySampler::residentMb(args.serverPid) : 0;
  memory.start();
  Run posted;
  std::thread posters([&] { posted = runClients(args.clients, args.seconds, poster); });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the posters are under way
  auto listed = runClients(args.listers, std::max(1, args.seconds - 4), lister);
  posters.join();
  auto peak = memory.stop();
  auto merged = [](const Run& run) {
    Tallies out;
    for (const auto& each : run.perClient)
      for (const auto& [name, t] : each) out[name].add(t);
    return out;
  };
  auto idle = merged(alone), busy = merged(listed), postings = merged(posted);
  auto& quiet = idle["list orders"];
  auto& loud = busy["list orders"];
  std::printf("%d clients of %s list its sales orders; latencies in ms\n", args.listers,
              listing.name.c_str());
  std::printf("  %s idle:                 %zu lists, p50 %.1f, p99 %.1f\n", posting.name.c_str(),
              quiet.ms.size(), quiet.percentile(0.5), quiet.percentile(0.99));
  std::printf("  %d clients of %s %s: %zu lists, p50 %.1f, p99 %.1f (p50 %.2f×, p99 %.2f× idle)\n",
              args.clients, posting.name.c_str(), exports ? "exporting" : "posting", loud.ms.size(),
              loud.percentile(0.5), loud.percentile(0.99),
              loud.percentile(0.5) / std::max(quiet.percentile(0.5), 1e-3),
              loud.percentile(0.99) / std::max(quiet.percentile(0.99), 1e-3));
  if (args.serverPid)
    std::printf("  server's resident memory: %.0f MB before, %.0f MB at its peak beside them\n",
                before, peak);
  std::printf("%s's %s meanwhile\n", posting.name.c_str(), exports ? "exports" : "postings");
  Tally all;
  bool failed = report(postings, all);
  failed = report(busy, all) || failed;
  auto db = openStore(args);
  auto broken = invariants(*db, posting.id);
  std::printf("  invariant violations: %zu\n", broken.size());
  for (const auto& b : broken) std::printf("    %s\n", b.c_str());
  return failed || !broken.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = parse(argc, argv);
  if (args.ports.empty() || (args.database.empty() && args.data.empty())) {
    std::cerr << "usage: pelor-bench-business --ports P[,P2...] (--database URL | --data DIR) "
                 "[--clients N] [--seconds S] [--listers N]"
              << std::endl;
    return 2;
  }
  std::vector<Company> companies;
  if (!discover(args.ports.front(), companies)) {
    std::cerr << "the demo companies could not be read" << std::endl;
    return 1;
  }
  return args.listers > 0 ? isolation(args, companies) : mix(args, companies);
}
