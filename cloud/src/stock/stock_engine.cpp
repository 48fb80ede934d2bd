#include "stock/stock_engine.h"

#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "settings/numbering.h"
#include "store/dialect.h"

namespace pelor::stock {
namespace {

BizError refuse(const std::string& message) { return err::refused(message); }

// Moving average of an inflow of `q` at `c` onto `old` at `cost` (S4, average method).
int64_t averageCost(int64_t old, int64_t cost, int64_t q, int64_t c) {
  if (old <= 0) return c;
  money::Wide total = static_cast<money::Wide>(old) * cost + static_cast<money::Wide>(q) * c;
  money::Wide n = old + q;
  if (n <= 0) return cost;
  money::Wide r = (total * 2 + n) / (n * 2);
  return static_cast<int64_t>(r);
}

struct StockRow {
  std::string id;
  int64_t remain = 0, cost = 0, flows = 0;
};

StockRow stockRow(store::Connection& conn, const std::string& companyId, const MoveLine& line,
                  const std::string& warehouseId, int64_t now) {
  auto find = [&] {
    return conn.queryOne(
        "SELECT _id, remain_count, cost_price, flow_count FROM stock "
        "WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ?",
        {companyId, line.goodsId, line.skuId, warehouseId});
  };
  auto row = find();
  if (!row) {
    // A new record starts at the goods' cost, so an outflow before any inflow is valued.
    auto goods = conn.queryOne("SELECT cost_price FROM goods WHERE company_id = ? AND _id = ?",
                               {companyId, line.goodsId});
    conn.execute(
        store::sql::insertIfAbsent("stock",
                                   {"_id", "company_id", "goods_id", "sku_id", "warehouse_id",
                                    "cost_price", "create_time", "update_time"},
                                   {"company_id", "goods_id", "sku_id", "warehouse_id"}),
        {newId(now), companyId, line.goodsId, line.skuId, warehouseId,
         goods ? goods->integer("cost_price") : 0, now, now});
    row = find();
  }
  return {row->text("_id"), row->integer("remain_count"), row->integer("cost_price"),
          row->integer("flow_count")};
}

void refreshGoodsCost(store::Connection& conn, const std::string& companyId,
                      const std::string& goodsId, int64_t now) {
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
               {cost, now, companyId, goodsId});
}

std::string lineLabel(std::size_t index, const std::string& name) {
  return "#" + std::to_string(index + 1) + ":「" + name + "」";
}

void checkGoods(store::Connection& conn, const Document& doc) {
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const auto& line = doc.lines[i];
    if (line.goodsId.empty()) continue;
    auto goods =
        conn.queryOne("SELECT name FROM goods WHERE company_id = ? AND _id = ? AND deleted = 0",
                      {doc.companyId, line.goodsId});
    if (!goods) throw refuse(lineLabel(i, line.goodsName) + "商品不存在");
    if (line.unitScale <= 0)
      throw refuse(lineLabel(i, line.goodsName) + "单位不存在：" + line.unit);
  }
}

void book(store::Connection& conn, const Document& doc, const std::string& ordersId,
          const std::string& lineId, std::size_t index, const MoveLine& line, int64_t now) {
  int64_t base = money::mulDiv(line.qty, line.unitScale, 1000);
  int64_t effect = doc.stkType >= 0 ? base : -base;
  if (effect == 0) return;
  auto row = stockRow(conn, doc.companyId, line, doc.warehouseId, now);
  int64_t cost = row.cost, amount;
  if (effect > 0) {
    amount = money::mulDiv(line.qty, line.price, 1000);
    cost = averageCost(row.remain, row.cost, effect, money::mulDiv(amount, 1000, effect));
  } else {
    if (doc.refuseNegative && row.remain + effect < 0)
      throw refuse(lineLabel(index, line.goodsName) + "库存不足");
    amount = -money::mulDiv(-effect, row.cost, 1000);
  }
  int64_t after = row.remain + effect;
  conn.execute(
      "INSERT INTO stock_flow (company_id, stock_id, n, stock_orders_id, stock_line_id, "
      "goods_id, sku_id, warehouse_id, opt_type, qty, balance_after, cost_price, cost_amount, "
      "orders_date, create_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {doc.companyId, row.id, row.flows + 1, ordersId, lineId, line.goodsId, line.skuId,
       doc.warehouseId, int64_t{doc.stkType}, effect, after, cost, amount, doc.ordersDate, now});
  conn.execute(
      "UPDATE stock SET remain_count = ?, cost_price = ?, flow_count = ?, update_time = ? "
      "WHERE company_id = ? AND _id = ?",
      {after, cost, row.flows + 1, now, doc.companyId, row.id});
}

}  // namespace

std::string requireOpenWarehouse(store::Connection& conn, const std::string& companyId,
                                 const std::string& warehouseId) {
  auto row = conn.queryOne(
      "SELECT name, state FROM warehouse WHERE company_id = ? AND _id = ? AND deleted = 0",
      {companyId, warehouseId});
  if (!row) throw refuse("仓库不存在");
  auto name = row->text("name");
  if (row->integer("state") == 2) throw refuse("仓库【" + name + "】盘点锁定中，暂停出入库");
  if (row->integer("state") != 1) throw refuse("仓库【" + name + "】已停用");
  return name;
}

Balance balanceOf(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
                  const std::string& skuId, const std::string& warehouseId) {
  auto row = conn.queryOne(
      "SELECT remain_count, cost_price FROM stock "
      "WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ?",
      {companyId, goodsId, skuId, warehouseId});
  if (!row) return {};
  return {row->integer("remain_count"), row->integer("cost_price"), true};
}

Booked post(store::Connection& conn, const Document& doc, int64_t nowMs) {
  doc.rights.require(doc.warehouseId);
  auto warehouseName = requireOpenWarehouse(conn, doc.companyId, doc.warehouseId);
  checkGoods(conn, doc);
  Booked booked{newId(nowMs), settings::nextOrdersNo(conn, doc.companyId, "stock", "KC", nowMs)};
  conn.execute(
      "INSERT INTO stock_orders (_id, company_id, orders_no, orders_date, stk_type, "
      "warehouse_id, warehouse_name, state, origin_kind, create_uid, create_uname, "
      "approved_name, doc, create_time, update_time) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {booked.ordersId, doc.companyId, booked.ordersNo, doc.ordersDate, int64_t{doc.stkType},
       doc.warehouseId, warehouseName, int64_t{doc.state}, doc.originKind, doc.createUid,
       doc.createUname, doc.state >= 1 ? doc.createUname : std::string(),
       nlohmann::json{{"remark", doc.remark}}.dump(), nowMs, nowMs});
  std::vector<std::string> touched;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const auto& line = doc.lines[i];
    auto lineId = newId(nowMs);
    conn.execute(
        "INSERT INTO stock_orders_goods (_id, company_id, orders_id, seq, goods_id, sku_id, "
        "goods_name, goods_unit, unit_scale, goods_cnt, base_cnt, goods_price, total_money) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {lineId, doc.companyId, booked.ordersId, static_cast<int64_t>(i), line.goodsId, line.skuId,
         line.goodsName, line.unit, line.unitScale, line.qty,
         money::mulDiv(line.qty, line.unitScale, 1000), line.price,
         money::mulDiv(line.qty, line.price, 1000)});
    if (line.goodsId.empty()) continue;
    book(conn, doc, booked.ordersId, lineId, i, line, nowMs);
    touched.push_back(line.goodsId);
  }
  for (const auto& goodsId : touched) refreshGoodsCost(conn, doc.companyId, goodsId, nowMs);
  return booked;
}

}  // namespace pelor::stock
