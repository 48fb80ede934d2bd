/*
 * Checks and records how far stock documents carry out trade orders. A posting calls
 * requireApplicable for the approved order, then checkLine for each line with one shared `applied`
 * map, so that several lines citing the same order line are checked against its remainder
 * together. It then calls apply, which adds those sums to orders_goods.stock_base_cnt and moves
 * the order from state 1 to 2 once no goods line is left open. Voiding a document calls restore,
 * which subtracts what its lines applied and reopens the order.
 */
#include "stock/order_source.h"

#include "core/errors.h"
#include "core/money.h"
#include "documents/order_completion.h"

namespace pelor::stock::source {

// Sales and purchase refunds map to negative stock types, and purchases and sales refunds to
// positive ones; anything else answers 0, which isTradeType takes as not a trade order.
int stkTypeFor(const std::string& type) {
  if (type == "sales") return -1;
  if (type == "purchase-refund") return -2;
  if (type == "purchase") return 2;
  if (type == "sales-refund") return 3;
  return 0;
}

bool isTradeType(const std::string& type) { return stkTypeFor(type) != 0; }

Order requireApplicable(store::Connection& conn, const std::string& companyId,
                        const std::string& type, const std::string& id, int stkType) {
  if (stkTypeFor(type) != stkType) throw err::refused("业务类型与源单不符");
  auto r = conn.queryOne(
      "SELECT _id, orders_no, state, store_id, supplier_id, party_name FROM orders "
      "WHERE company_id = ? AND _id = ? AND orders_type = ? AND void = 0",
      {companyId, id, type});
  if (!r) throw err::refused("源单不存在");
  if (r->integer("state") != 1) throw err::refused("源单状态已变更，请刷新");
  // Customer orders take their party from store_id with bizType 1, and supplier orders from
  // supplier_id with bizType 2.
  bool customer = type == "sales" || type == "sales-refund";
  return {id,
          type,
          r->text("orders_no"),
          r->text(customer ? "store_id" : "supplier_id"),
          r->text("party_name"),
          r->integer("state"),
          customer ? 1 : 2};
}

int64_t checkLine(store::Connection& conn, const std::string& companyId, const Order& order,
                  const std::string& srcLineId, const std::string& goodsId, int64_t baseQty,
                  const std::string& label, std::map<std::string, int64_t>& applied) {
  auto r = conn.queryOne(
      "SELECT goods_id, base_cnt, stock_base_cnt, total_money FROM orders_goods WHERE "
      "company_id = ? AND orders_id = ? AND line_id = ?",
      {companyId, order.id, srcLineId});
  if (!r || r->text("goods_id") != goodsId) throw err::refused(label + "源单商品不存在");
  // The entry starts at 0 for the first line citing this order line and, being a reference, keeps
  // the running sum for later lines of the same document.
  auto& sum = applied[srcLineId];
  int64_t base = r->integer("base_cnt");
  // Example: base_cnt 10000, with 4000 applied by earlier documents and 3000 by earlier lines
  // here, gives before 7000 and remainder 3000, so 2000 passes and 4000 is refused.
  int64_t before = r->integer("stock_base_cnt") + sum;
  int64_t remainder = base - before;
  // A return line keeps its sign: its remainder is negative and so must the quantity be.
  bool sameSign = (baseQty > 0 && remainder > 0) || (baseQty < 0 && remainder < 0);
  // A zero quantity, or any quantity against a fully applied line (remainder 0), fails sameSign
  // and is refused.
  if (!sameSign || (baseQty > 0 ? baseQty > remainder : baseQty < remainder))
    throw err::refused(label + "超出未出入库数量");
  sum += baseQty;
  // The share of everything applied so far less the share before, so the parts never drift.
  auto share = [&](int64_t qty) { return money::mulDiv(r->integer("total_money"), qty, base); };
  return share(before + baseQty) - share(before);
}

void apply(store::Connection& conn, const std::string& companyId, const Order& order,
           const std::map<std::string, int64_t>& applied, int64_t nowMs) {
  for (const auto& [lineId, qty] : applied)
    conn.execute(
        "UPDATE orders_goods SET stock_base_cnt = stock_base_cnt + ? WHERE company_id = ? AND "
        "orders_id = ? AND line_id = ?",
        {qty, companyId, order.id, lineId});
  auto open = conn.queryOne(
      "SELECT COUNT(*) AS n FROM orders_goods WHERE company_id = ? AND orders_id = ? AND "
      "goods_id <> '' AND stock_base_cnt <> base_cnt",
      {companyId, order.id});
  if (open->integer("n") != 0) return;
  // The state = 1 guard makes the move conditional: no row changed means the order was moved or
  // voided after it was read.
  if (conn.execute("UPDATE orders SET state = 2, update_time = ? WHERE company_id = ? AND _id = ? "
                   "AND state = 1 AND void = 0",
                   {nowMs, companyId, order.id}) == 0)
    throw err::refused("源单状态已变更，请刷新");
  documents::syncCompletion(conn, companyId, order.id, nowMs);  // stocked and settled → 3
}

void restore(store::Connection& conn, const std::string& companyId, const std::string& type,
             const std::string& orderId, const std::string& stockOrdersId, int64_t nowMs) {
  auto r = conn.queryOne(
      "SELECT state FROM orders WHERE company_id = ? AND _id = ? AND orders_type = ? AND void = 0",
      {companyId, orderId, type});
  if (!r) return;  // a voided order keeps its history
  auto state = r->integer("state");
  // A step after the stock one (a sale's delivery, a payment's 待完成) is undone first.
  if (state >= 3) throw err::refused("源单已完成，不能撤销出入库");
  bool reopens = false;
  // Only lines tied to an order line and a goods are taken back, each by its own base_cnt.
  for (const auto& l :
       conn.query("SELECT src_line_id, base_cnt FROM stock_orders_goods WHERE company_id = ? AND "
                  "orders_id = ? AND src_line_id <> '' AND goods_id <> ''",
                  {companyId, stockOrdersId})) {
    conn.execute(
        "UPDATE orders_goods SET stock_base_cnt = stock_base_cnt - ? WHERE company_id = ? AND "
        "orders_id = ? AND line_id = ?",
        {l.integer("base_cnt"), companyId, orderId, l.text("src_line_id")});
    reopens = reopens || l.integer("base_cnt") != 0;
  }
  // Only what the document applied reopens the order: its own lines never moved it.
  if (reopens && state == 2)
    conn.execute("UPDATE orders SET state = 1, update_time = ? WHERE company_id = ? AND _id = ?",
                 {nowMs, companyId, orderId});
}

}  // namespace pelor::stock::source
