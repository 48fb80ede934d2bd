// Stock set by hand (adjustment, initial stock) and stock cleared away: both book type-0
// documents at state 1 through the engine, so the ledger still explains every balance.
#include <map>

#include "core/errors.h"
#include "core/ids.h"
#include "stock/ledger.h"
#include "stock/stock_engine.h"

namespace pelor::stock {
namespace {

// Builds a type-0 document at state 1 with no lines; it carries the actor's rights, which post
// checks against the warehouse before booking.
Document systemDocument(const Actor& actor, const std::string& warehouseId,
                        const std::string& originKind, const std::string& remark, int64_t nowMs) {
  Document doc;
  doc.companyId = actor.companyId;
  doc.stkType = 0;
  doc.originKind = originKind;
  doc.warehouseId = warehouseId;
  doc.ordersDate = nowMs;
  doc.state = 1;
  doc.remark = remark;
  doc.createUid = actor.uid;
  doc.createUname = actor.uname;
  doc.rights = actor.rights;
  return doc;
}

struct GoodsHead {
  std::string name, unit;
  int64_t traceType = 0;
};

// Refuses a goods that is unknown to the company or deleted; answers its name, base unit and trace
// type.
GoodsHead goodsHead(store::Connection& conn, const std::string& companyId,
                    const std::string& goodsId) {
  auto g = conn.queryOne(
      "SELECT name, unit, trace_type FROM goods WHERE company_id = ? AND _id = ? AND deleted = 0",
      {companyId, goodsId});
  if (!g) throw err::refused("商品不存在");
  return {g->text("name"), g->text("unit"), g->integer("trace_type")};
}

}  // namespace

// The stock rows set by hand become a single document of differences, and each row's cost is then
// written as sent. The remark "期初库存" marks the document as initial stock and any other remark as
// an adjustment.
std::optional<Booked> adjustStock(store::Connection& conn, const Actor& actor,
                                  const std::string& goodsId, const std::string& warehouseId,
                                  const std::vector<AdjustRow>& rows, const std::string& remark,
                                  int64_t nowMs) {
  auto goods = goodsHead(conn, actor.companyId, goodsId);
  // Rows carry no batches or serials, so traced goods are refused before any balance is read.
  if (goods.traceType != 0) throw err::refused("追溯商品请通过出入库单调整库存");
  auto doc =
      systemDocument(actor, warehouseId, remark == "期初库存" ? "init" : "adjust", remark, nowMs);
  requireOpenWarehouse(conn, actor.companyId, warehouseId);
  actor.rights.require(warehouseId);
  for (const auto& r : rows) {
    if (r.cost < 0) throw err::refused("成本价不能小于0");
    auto now = balanceOf(conn, actor.companyId, goodsId, r.skuId, warehouseId);
    // Each row states the wanted balance, and the line books only the difference. For example, a
    // balance of 5000 with a target of 3000 gives a line of -2000. A row already at its target
    // adds no line.
    int64_t delta = r.remain - now.remain;
    if (delta != 0)
      doc.lines.push_back({.goodsId = goodsId,
                           .skuId = r.skuId,
                           .goodsName = goods.name,
                           .unit = goods.unit,
                           .qty = delta,
                           .cost = r.cost});
  }
  // When no row changes a quantity, nothing is posted and the answer stays empty.
  std::optional<Booked> booked;
  if (!doc.lines.empty()) booked = post(conn, doc, nowMs);
  // The cost is set as sent, also where the quantity stays.
  for (const auto& r : rows) {
    // Every row is written, including those whose quantity did not move, using the record id that
    // the ledger gives for the same key.
    auto row = ledger::load(conn, actor.companyId, goodsId, r.skuId, warehouseId, nowMs);
    conn.execute(
        "UPDATE stock SET cost_price = ?, update_time = ? WHERE company_id = ? AND _id = ?",
        {r.cost, nowMs, actor.companyId, row.id});
  }
  // The goods' cost is refreshed only after every record's cost is written.
  ledger::refreshGoodsCost(conn, actor.companyId, goodsId, nowMs);
  return booked;
}

// Clears a goods' stock records, narrowed by SKU and/or record id when these are given. Each
// warehouse gets its own document that brings the balances to zero, after which the records are
// deleted.
void clearStock(store::Connection& conn, const Actor& actor, const std::string& goodsId,
                const std::optional<std::string>& skuId, const std::optional<std::string>& stockId,
                int64_t nowMs) {
  auto goods = goodsHead(conn, actor.companyId, goodsId);
  std::string where = " WHERE company_id = ? AND goods_id = ?";
  store::Params params{actor.companyId, goodsId};
  if (skuId) {
    where += " AND sku_id = ?";
    params.push_back(*skuId);
  }
  if (stockId) {
    where += " AND _id = ?";
    params.push_back(*stockId);
  }
  auto records = conn.query("SELECT _id, sku_id, warehouse_id, remain_count FROM stock" + where +
                                " ORDER BY warehouse_id, sku_id",
                            params);
  // Every warehouse in scope must be open before anything moves.
  for (const auto& r : records) {
    // Rights and stock-taking locks are checked for every record before any document is posted, so
    // one locked warehouse refuses the whole clear.
    actor.rights.require(r.text("warehouse_id"));
    auto wh = conn.queryOne("SELECT name, state FROM warehouse WHERE company_id = ? AND _id = ?",
                            {actor.companyId, r.text("warehouse_id")});
    if (wh && wh->integer("state") == 2)
      throw err::refused("仓库【" + wh->text("name") + "】盘点锁定中，暂停出入库");
  }
  std::map<std::string, Document> perWarehouse;
  for (const auto& r : records) {
    if (r.integer("remain_count") == 0) continue;
    auto& doc = perWarehouse[r.text("warehouse_id")];
    // A new map entry has an empty company id, which is how an unseeded document is recognised.
    if (doc.companyId.empty())
      doc = systemDocument(actor, r.text("warehouse_id"), "clear", "库存清空", nowMs);
    // The quantity negates the balance, so a negative balance such as -2000 becomes an inflow of
    // 2000 that brings it back to zero.
    MoveLine line{.goodsId = goodsId,
                  .skuId = r.text("sku_id"),
                  .goodsName = goods.name,
                  .unit = goods.unit,
                  .qty = -r.integer("remain_count")};
    // The line carries the record's current cost, so any inflow enters at that cost.
    line.cost = ledger::load(conn, actor.companyId, goodsId, r.text("sku_id"),
                             r.text("warehouse_id"), nowMs)
                    .cost;
    // Traced stock leaves with every batch and serial it holds.
    store::Params key{actor.companyId, goodsId, r.text("sku_id"), r.text("warehouse_id")};
    // Each batch with stock leaves whole, in the order it was created.
    for (const auto& b :
         conn.query("SELECT _id, bn, quantity FROM batch WHERE company_id = ? AND goods_id = ? AND "
                    "sku_id = ? AND warehouse_id = ? AND quantity > 0 ORDER BY create_time",
                    key))
      line.batches.push_back({b.text("_id"), b.text("bn"), 0, 0, 0, b.integer("quantity")});
    for (const auto& s : conn.query(
             "SELECT sn FROM serial WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND "
             "warehouse_id = ? AND state = 1 ORDER BY create_time",
             key))
      line.serials.push_back({s.text("sn"), ""});
    doc.lines.push_back(std::move(line));
  }
  // Documents are posted in warehouse id order.
  for (const auto& [warehouseId, doc] : perWarehouse) post(conn, doc, nowMs);
  // What is left of the traces in scope is emptied and the records go.
  for (const auto& r : records) {
    // Batches are emptied for every record in scope, including records that held no stock.
    store::Params key{nowMs, actor.companyId, goodsId, r.text("sku_id"), r.text("warehouse_id")};
    const char* keyWhere =
        " WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ?";
    conn.execute(
        std::string("UPDATE batch SET quantity = 0, state = 3, update_time = ?") + keyWhere, key);
  }
  // The same condition and parameters as the read, so exactly the records found are deleted.
  conn.execute("DELETE FROM stock" + where, params);
  ledger::refreshGoodsCost(conn, actor.companyId, goodsId, nowMs);
}

}  // namespace pelor::stock
