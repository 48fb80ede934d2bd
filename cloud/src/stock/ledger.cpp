#include "stock/ledger.h"

#include <nlohmann/json.hpp>

#include "core/ids.h"
#include "core/money.h"
#include "store/dialect.h"

namespace pelor::stock::ledger {

StockRow load(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
              const std::string& skuId, const std::string& warehouseId, int64_t nowMs) {
  auto find = [&] {
    return conn.queryOne(
        "SELECT _id, remain_count, cost_price, flow_count FROM stock "
        "WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ?",
        {companyId, goodsId, skuId, warehouseId});
  };
  auto row = find();
  if (!row) {
    // A new record starts at the goods' cost, so an outflow before any inflow is valued.
    auto goods = conn.queryOne("SELECT cost_price FROM goods WHERE company_id = ? AND _id = ?",
                               {companyId, goodsId});
    conn.execute(
        store::sql::insertIfAbsent("stock",
                                   {"_id", "company_id", "goods_id", "sku_id", "warehouse_id",
                                    "cost_price", "create_time", "update_time"},
                                   {"company_id", "goods_id", "sku_id", "warehouse_id"}),
        {newId(nowMs), companyId, goodsId, skuId, warehouseId,
         goods ? goods->integer("cost_price") : 0, nowMs, nowMs});
    row = find();
  }
  return {row->text("_id"), row->integer("remain_count"), row->integer("cost_price"),
          row->integer("flow_count")};
}

void append(store::Connection& conn, const std::string& companyId, StockRow& row, const Movement& m,
            int64_t nowMs) {
  row.remain += m.qty;
  row.cost = m.cost;
  ++row.flows;
  store::Params params{companyId,  row.id,  row.flows,     m.ordersId,   m.lineId,
                       m.goodsId,  m.skuId, m.warehouseId, m.optType,    m.qty,
                       row.remain, m.cost,  m.amount,      m.ordersDate, nowMs};
  if (m.reverseOf)
    params.emplace_back(*m.reverseOf);
  else
    params.emplace_back(nullptr);
  conn.execute(
      "INSERT INTO stock_flow (company_id, stock_id, n, stock_orders_id, stock_line_id, "
      "goods_id, sku_id, warehouse_id, opt_type, qty, balance_after, cost_price, cost_amount, "
      "orders_date, create_time, reverse_of) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      params);
  conn.execute(
      "UPDATE stock SET remain_count = ?, cost_price = ?, flow_count = ?, update_time = ? "
      "WHERE company_id = ? AND _id = ?",
      {row.remain, row.cost, row.flows, nowMs, companyId, row.id});
}

int64_t averageCost(int64_t old, int64_t cost, int64_t q, int64_t c) {
  if (old <= 0) return c;
  money::Wide total = static_cast<money::Wide>(old) * cost + static_cast<money::Wide>(q) * c;
  money::Wide n = static_cast<money::Wide>(old) + q;
  if (n <= 0) return cost;
  money::Wide r = (total * 2 + n) / (n * 2);
  return static_cast<int64_t>(r < 0 ? 0 : r);
}

void refreshGoodsCost(store::Connection& conn, const std::string& companyId,
                      const std::string& goodsId, int64_t nowMs) {
  money::Wide value = 0, remain = 0;
  for (const auto& r : conn.query(
           "SELECT remain_count, cost_price FROM stock WHERE company_id = ? AND goods_id = ?",
           {companyId, goodsId})) {
    value += static_cast<money::Wide>(r.integer("remain_count")) * r.integer("cost_price");
    remain += r.integer("remain_count");
  }
  if (remain <= 0) return;  // unchanged while nothing is in stock
  auto cost = static_cast<int64_t>((value * 2 + remain) / (remain * 2));
  conn.execute("UPDATE goods SET cost_price = ?, update_time = ? WHERE company_id = ? AND _id = ?",
               {cost, nowMs, companyId, goodsId});
}

Policy policyOf(store::Connection& conn, const std::string& companyId) {
  auto setting = [&](const char* name) {
    auto r = conn.queryOne(
        "SELECT data FROM setting WHERE company_id = ? AND kind = 'setting' AND name = ?",
        {companyId, name});
    auto data = r ? nlohmann::json::parse(r->text("data"), nullptr, false) : nlohmann::json();
    return data.is_object() ? data : nlohmann::json::object();
  };
  Policy p;
  auto stock = setting("stock");
  auto refuse = stock.value("disableZeroStockOut", nlohmann::json(false));
  p.refuseNegative = refuse.is_boolean() ? refuse.get<bool>() : refuse == 1;
  auto method = setting("global").value("costCaclType", nlohmann::json(1));
  if (method.is_number_integer()) p.costMethod = method.get<int>();
  if (method.is_string()) p.costMethod = method == "2" ? 2 : method == "3" ? 3 : 1;
  if (p.costMethod < 1 || p.costMethod > 3) p.costMethod = 1;
  return p;
}

std::string lineLabel(std::size_t index, const std::string& name) {
  return "#" + std::to_string(index + 1) + ":「" + name + "」";
}

}  // namespace pelor::stock::ledger
