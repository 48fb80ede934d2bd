// The promises of the ledgers, checked over one company after any sequence of postings and
// voids: every balance is its ledger's sum, traces agree with the balances, order lines hold
// what their live stock lines applied, and voided documents net to nothing.
#include "core/money.h"
#include "stock/stock_engine.h"

namespace pelor::stock {
namespace {

// Runs one check: each row its query returns, keyed by the column aliased k, becomes one message
// of the form "what: key".
void collect(store::Connection& conn, const std::string& sql, const store::Params& params,
             const std::string& what, std::vector<std::string>& out) {
  for (const auto& r : conn.query(sql, params)) out.push_back(what + ": " + r.text("k"));
}

}  // namespace

// Returns one message per broken rule, or an empty list when every check holds; it only reads.
std::vector<std::string> checkInvariants(store::Connection& conn, const std::string& companyId) {
  std::vector<std::string> out;
  // A record's movements are found through the goods index: the ledger is keyed by document.
  store::Params c{companyId};
  // A record's remain must equal the sum of all its movement quantities, with an empty ledger
  // counting as 0.
  collect(conn,
          "SELECT s._id AS k FROM stock s WHERE s.company_id = ? AND s.remain_count <> "
          "(SELECT COALESCE(SUM(f.qty), 0) FROM stock_flow f WHERE f.company_id = s.company_id "
          "AND f.goods_id = s.goods_id AND f.stock_id = s._id)",
          c, "remain differs from the ledger sum", out);
  // The movement numbered flow_count is taken as the record's last, and its balance_after must
  // equal remain; records with no movements are left to the check above.
  collect(conn,
          "SELECT s._id AS k FROM stock s WHERE s.company_id = ? AND s.flow_count > 0 AND "
          "s.remain_count <> (SELECT f.balance_after FROM stock_flow f WHERE f.company_id = "
          "s.company_id AND f.goods_id = s.goods_id AND f.stock_id = s._id AND f.n = s.flow_count)",
          c, "remain differs from the last balance", out);
  // Movements of cleared records (removed with remain 0) must net to zero per key.
  collect(conn,
          "SELECT f.goods_id || '/' || f.sku_id || '/' || f.warehouse_id AS k FROM stock_flow f "
          "WHERE f.company_id = ? AND NOT EXISTS (SELECT 1 FROM stock s WHERE s.company_id = "
          "f.company_id AND s._id = f.stock_id) GROUP BY f.goods_id, f.sku_id, f.warehouse_id "
          "HAVING SUM(f.qty) <> 0",
          c, "a removed record left stock", out);
  // For goods of trace type 2 or 3, the batch quantities of the same goods, SKU and warehouse must
  // add up to the record's remain.
  collect(conn,
          "SELECT s._id AS k FROM stock s JOIN goods g ON g.company_id = s.company_id AND g._id = "
          "s.goods_id WHERE s.company_id = ? AND (g.trace_type = 2 OR g.trace_type = 3) AND "
          "s.remain_count <> (SELECT COALESCE(SUM(b.quantity), 0) FROM batch b WHERE "
          "b.company_id = s.company_id AND b.goods_id = s.goods_id AND b.sku_id = s.sku_id AND "
          "b.warehouse_id = s.warehouse_id)",
          c, "batches differ from the balance", out);
  // For trace type 1 or 3, each serial in state 1 stands for 1000 stored units, so three such
  // serials require remain 3000.
  collect(conn,
          "SELECT s._id AS k FROM stock s JOIN goods g ON g.company_id = s.company_id AND g._id = "
          "s.goods_id WHERE s.company_id = ? AND (g.trace_type = 1 OR g.trace_type = 3) AND "
          "s.remain_count <> 1000 * (SELECT COUNT(*) FROM serial x WHERE x.company_id = "
          "s.company_id AND x.goods_id = s.goods_id AND x.sku_id = s.sku_id AND x.warehouse_id = "
          "s.warehouse_id AND x.state = 1)",
          c, "serials in stock differ from the balance", out);
  // Only batches in state 1 are checked: none may be negative, and each must equal its records'
  // quantities signed by type.
  collect(conn,
          "SELECT b._id AS k FROM batch b WHERE b.company_id = ? AND (b.quantity < 0 OR "
          "b.quantity <> (SELECT COALESCE(SUM(r.type * r.quantity), 0) FROM batch_record r WHERE "
          "r.company_id = b.company_id AND r.batch_id = b._id)) AND b.state = 1",
          c, "a batch differs from its records", out);
  // A serial is in state 1 exactly when its records' types sum to 1.
  collect(conn,
          "SELECT x._id AS k FROM serial x WHERE x.company_id = ? AND (x.state = 1) <> "
          "((SELECT COALESCE(SUM(r.type), 0) FROM serial_record r WHERE r.company_id = "
          "x.company_id AND r.serial_id = x._id) = 1)",
          c, "a serial's state differs from its records", out);
  // An order line's stock_base_cnt must equal the base_cnt of the stock lines naming it as source,
  // counting only lines of unvoided documents.
  collect(conn,
          "SELECT l.line_id AS k FROM orders_goods l WHERE l.company_id = ? AND l.stock_base_cnt "
          "<> (SELECT COALESCE(SUM(g.base_cnt), 0) FROM stock_orders_goods g JOIN stock_orders o "
          "ON o.company_id = g.company_id AND o._id = g.orders_id WHERE g.company_id = "
          "l.company_id AND g.src_line_id = l.line_id AND o.void = 0)",
          c, "an order line's applied quantity differs from its stock lines", out);
  // An unvoided order at state 2 must have every goods line fully applied; lines with an empty
  // goods_id are ignored.
  collect(conn,
          "SELECT o._id AS k FROM orders o WHERE o.company_id = ? AND o.void = 0 AND o.state = 2 "
          "AND EXISTS (SELECT 1 FROM orders_goods l WHERE l.company_id = o.company_id AND "
          "l.orders_id = o._id AND l.goods_id <> '' AND l.stock_base_cnt <> l.base_cnt)",
          c, "an order at 2 has lines not done", out);
  // Movements booked under a voided document must cancel out exactly.
  collect(conn,
          "SELECT o._id AS k FROM stock_orders o WHERE o.company_id = ? AND o.void = 1 AND "
          "(SELECT COALESCE(SUM(f.qty), 0) FROM stock_flow f WHERE f.company_id = o.company_id "
          "AND f.stock_orders_id = o._id) <> 0",
          c, "a voided document does not net to zero", out);
  // Goods cost = remain-weighted cost of its records while anything is in stock.
  for (const auto& g : conn.query(
           "SELECT g._id, g.cost_price FROM goods g WHERE g.company_id = ? AND EXISTS (SELECT 1 "
           "FROM stock s WHERE s.company_id = g.company_id AND s.goods_id = g._id)",
           c)) {
    // Products of remain and cost are formed in money::Wide, because the cast comes before the
    // multiplication.
    money::Wide value = 0, remain = 0;
    for (const auto& s : conn.query(
             "SELECT remain_count, cost_price FROM stock WHERE company_id = ? AND goods_id = ?",
             {companyId, g.text("_id")})) {
      value += static_cast<money::Wide>(s.integer("remain_count")) * s.integer("cost_price");
      remain += s.integer("remain_count");
    }
    // Goods whose records hold nothing in total are skipped, which also keeps the division below
    // off zero.
    if (remain <= 0) continue;
    // Rounds value / remain half up: value 7 over remain 2 gives (14 + 2) / 4 = 4. Records of 1000
    // at cost 10 and 2000 at 13 give 36000 / 3000 = 12.
    auto cost = static_cast<int64_t>((value * 2 + remain) / (remain * 2));
    if (cost != g.integer("cost_price"))
      out.push_back("goods cost differs from its records: " + g.text("_id"));
  }
  return out;
}

}  // namespace pelor::stock
