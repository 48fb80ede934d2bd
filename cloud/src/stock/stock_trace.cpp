/*
 * Validates and books batch and serial-number movements for traced stock lines, and writes
 * counter-records when a document is voided. check runs first on each line of a document, sharing
 * one Taken across all its lines so later lines see what earlier ones already claimed, and
 * rewrites each batch entry to the stored batch it resolves to. book then updates or inserts batch
 * and serial rows and appends a numbered movement record for each entry. reverse walks a
 * document's unreversed records and writes opposite ones that point back through reverse_of.
 * Quantities are in thousandths, so one whole unit is 1000.
 */
#include "stock/stock_trace.h"

#include "core/errors.h"
#include "core/ids.h"

namespace pelor::stock::trace {
namespace {

// The line's label goes in front of the reason, so the refusal names the failing line.
BizError refuse(const LineContext& line, const std::string& why) {
  return err::refused(line.label + why);
}

// The batch an entry moves: stock leaves the batch its id names, else the one its number names;
// stock comes into the batch of its number (a new one when there is none).
std::optional<store::Row> findBatch(store::Connection& conn, const LineContext& line,
                                    const BatchEntry& e) {
  // Shared prefix for both lookups: the caller appends the final key column, and the match is
  // always scoped to this company, goods, sku and warehouse.
  const char* where =
      "SELECT _id, bn, quantity, state, prod_date, expire_date, period_num FROM batch WHERE "
      "company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ? AND ";
  // Only an outgoing line (effect < 0) looks a batch up by id; when the id finds nothing, or the
  // line is incoming, the lookup falls back to the batch number.
  if (!e.bnId.empty() && line.effect < 0)
    if (auto r =
            conn.queryOne(std::string(where) + "_id = ?",
                          {line.companyId, line.goodsId, line.skuId, line.warehouseId, e.bnId}))
      return r;
  return conn.queryOne(std::string(where) + "bn = ?",
                       {line.companyId, line.goodsId, line.skuId, line.warehouseId, e.bn});
}

std::optional<store::Row> findSerial(store::Connection& conn, const LineContext& line,
                                     const std::string& sn) {
  return conn.queryOne(
      "SELECT _id, warehouse_id, state FROM serial WHERE company_id = ? AND goods_id = ? AND "
      "sn = ?",
      {line.companyId, line.goodsId, sn});
}

// The entry as the batch it moves holds it: its id, number and dates, not the ones sent.
void asBatch(BatchEntry& e, const std::optional<store::Row>& b) {
  // With no stored batch the id is cleared so that book inserts one, while the sent number and
  // dates stay for that insert.
  if (!b) {
    e.bnId.clear();
    return;
  }
  e.bnId = b->text("_id");
  e.bn = b->text("bn");
  e.prodDate = b->integer("prod_date");
  e.expireDate = b->integer("expire_date");
  e.periodNum = b->integer("period_num");
}

void checkBatches(store::Connection& conn, const LineContext& line, MoveLine& entries,
                  Taken& taken) {
  if (entries.batches.empty()) throw refuse(line, "请录入批次明细");
  int64_t sum = 0;
  for (const auto& e : entries.batches) {
    if (e.bn.empty()) throw refuse(line, "批次号不能为空");
    // Each entry must be a positive whole number of units: 3000 passes, while 2500 (2.5 units) or
    // 0 is refused.
    if (e.quantity <= 0 || e.quantity % 1000 != 0) throw refuse(line, "批次数量需为整数");
    sum += e.quantity;
  }
  // Magnitudes are compared with a tolerance of 1 thousandth: for want 3000, a sum of 2999 or 3001
  // passes and 2998 is refused.
  int64_t want = line.effect < 0 ? -line.effect : line.effect;
  if (sum - want > 1 || want - sum > 1) throw refuse(line, "批次数量合计与商品数量不一致");
  for (auto& e : entries.batches) {
    auto b = findBatch(conn, line, e);
    if (line.effect < 0) {
      if (!b) throw refuse(line, "该批次不在库：" + e.bn);
      if (b->integer("state") != 1) throw refuse(line, "该批次不可用：" + e.bn);
      // taken.batches accumulates by batch id across the document's lines: with 5000 stored and
      // 3000 used by an earlier line, an entry of 3000 is refused because 5000 - 3000 < 3000.
      auto& used = taken.batches[b->text("_id")];
      if (b->integer("quantity") - used < e.quantity) throw refuse(line, "批次库存不足：" + e.bn);
      used += e.quantity;
    }
    // Incoming entries are not checked against stock; they only take the stored batch's id and
    // dates when the batch already exists.
    asBatch(e, b);
  }
}

void checkSerials(store::Connection& conn, const LineContext& line, const MoveLine& entries,
                  Taken& taken) {
  if (entries.serials.empty()) throw refuse(line, "请录入序列号明细");
  // Each serial stands for exactly one unit: an effect of -3000 needs three serials, and -2500 is
  // refused because 2500 % 1000 != 0.
  int64_t want = line.effect < 0 ? -line.effect : line.effect;
  if (want % 1000 != 0 || static_cast<int64_t>(entries.serials.size()) * 1000 != want)
    throw refuse(line, "数量与序列号个数不一致");
  for (const auto& e : entries.serials) {
    if (e.sn.empty()) throw refuse(line, "序列号不能为空");
    // The key joins goods id and sn with a newline, and the set spans the whole document, so a
    // serial repeated on another line is refused too.
    if (!taken.serials.insert(line.goodsId + '\n' + e.sn).second)
      throw refuse(line, "序列号重复：" + e.sn);
    auto s = findSerial(conn, line, e.sn);
    // An incoming serial is refused only when it is already in stock (state 1); an unknown serial,
    // or one in any other state, may come in.
    if (line.effect > 0) {
      if (s && s->integer("state") == 1) throw refuse(line, "序列号已在库：" + e.sn);
      continue;
    }
    // An outgoing serial must exist and, when in stock, sit in this line's warehouse; a serial
    // with state 2 then gets the already-out message, and any other state other than 1 the
    // unusable one.
    if (!s || (s->integer("state") == 1 && s->text("warehouse_id") != line.warehouseId))
      throw refuse(line, "该序列号不在库：" + e.sn);
    if (s->integer("state") == 2) throw refuse(line, "该序列号已出库：" + e.sn);
    if (s->integer("state") != 1) throw refuse(line, "该序列号不可用：" + e.sn);
  }
}

// One past the largest n for that key, so a batch or serial with no records starts at 1.
int64_t nextRecord(store::Connection& conn, const char* table, const char* key,
                   const std::string& companyId, const std::string& id) {
  return conn.queryOne(std::string("SELECT COALESCE(MAX(n), 0) AS n FROM ") + table +
                           " WHERE company_id = ? AND " + key + " = ?",
                       {companyId, id})
             ->integer("n") +
         1;
}

// Appends reverse_of (SQL NULL when absent) and then create_time, which fill the last two
// placeholders of both record inserts.
store::Params withReverse(store::Params params, std::optional<int64_t> reverseOf, int64_t nowMs) {
  if (reverseOf)
    params.emplace_back(*reverseOf);
  else
    params.emplace_back(nullptr);
  params.emplace_back(nowMs);
  return params;
}

// type is the direction sign (+1 in, -1 out) and quantity is the unsigned amount in thousandths.
void batchRecord(store::Connection& conn, const std::string& companyId, const std::string& batchId,
                 const std::string& ordersId, const std::string& ordersNo, int64_t stkType,
                 int64_t type, int64_t quantity, std::optional<int64_t> reverseOf, int64_t nowMs) {
  conn.execute(
      "INSERT INTO batch_record (company_id, batch_id, n, stock_orders_id, orders_no, stk_type, "
      "type, quantity, reverse_of, create_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      withReverse(
          {companyId, batchId, nextRecord(conn, "batch_record", "batch_id", companyId, batchId),
           ordersId, ordersNo, stkType, type, quantity},
          reverseOf, nowMs));
}

// Like batchRecord, but without a quantity, since each serial is one unit.
void serialRecord(store::Connection& conn, const std::string& companyId,
                  const std::string& serialId, const std::string& ordersId,
                  const std::string& ordersNo, int64_t stkType, int64_t type,
                  std::optional<int64_t> reverseOf, int64_t nowMs) {
  conn.execute(
      "INSERT INTO serial_record (company_id, serial_id, n, stock_orders_id, orders_no, "
      "stk_type, type, reverse_of, create_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      withReverse(
          {companyId, serialId, nextRecord(conn, "serial_record", "serial_id", companyId, serialId),
           ordersId, ordersNo, stkType, type},
          reverseOf, nowMs));
}

void bookBatches(store::Connection& conn, const LineContext& line, MoveLine& entries,
                 const DocumentRef& doc, int64_t nowMs) {
  // Entry quantities stay positive and are multiplied by this sign when applied to the batch.
  int64_t sign = line.effect > 0 ? 1 : -1;
  for (auto& e : entries.batches) {
    // The lookup runs again at booking time, so a batch just inserted by an earlier entry with the
    // same number is found and added to instead of being inserted twice.
    auto b = findBatch(conn, line, e);
    std::string id;
    if (b) {
      id = b->text("_id");
      // An emptied batch that takes stock again is usable again.
      conn.execute(
          "UPDATE batch SET quantity = quantity + ?, state = CASE WHEN ? > 0 THEN 1 ELSE state "
          "END, update_time = ? WHERE company_id = ? AND _id = ?",
          {sign * e.quantity, sign, nowMs, line.companyId, id});
    } else {
      // The new batch starts in state 1 holding the entry's quantity; supplier_name takes the
      // document's bizName only when bizType is 2, and is otherwise empty.
      id = newId(nowMs);
      conn.execute(
          "INSERT INTO batch (_id, company_id, goods_id, sku_id, warehouse_id, bn, prod_date, "
          "expire_date, period_num, quantity, supplier_name, state, create_time, update_time) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
          {id, line.companyId, line.goodsId, line.skuId, line.warehouseId, e.bn, e.prodDate,
           e.expireDate, e.periodNum, e.quantity, doc.bizType == 2 ? doc.bizName : std::string(),
           nowMs, nowMs});
    }
    // Written back into the entry so the caller sees the batch each entry moved.
    e.bnId = id;
    batchRecord(conn, line.companyId, id, doc.ordersId, doc.ordersNo, line.stkType, sign,
                e.quantity, std::nullopt, nowMs);
  }
}

// Where a serial goes when it leaves: back to the supplier, scrapped (a loss or stock
// cleared away), or sold/issued.
int64_t stateAfterLeaving(int stkType) {
  if (stkType == -2) return 3;
  if (stkType == -5 || stkType == 0) return 4;
  return 2;
}

void bookSerials(store::Connection& conn, const LineContext& line, const MoveLine& entries,
                 const DocumentRef& doc, int64_t nowMs) {
  int64_t sign = line.effect > 0 ? 1 : -1;
  // A serial stores a batch number only when the line has exactly one batch entry; with none or
  // several it is stored empty.
  std::string bn = entries.batches.size() == 1 ? entries.batches[0].bn : std::string();
  for (const auto& e : entries.serials) {
    auto s = findSerial(conn, line, e.sn);
    std::string id;
    // Only an incoming serial not yet known is created; every other case updates the existing row,
    // which check has required for outgoing serials.
    if (sign > 0 && !s) {
      id = newId(nowMs);
      conn.execute(
          "INSERT INTO serial (_id, company_id, goods_id, sku_id, warehouse_id, sn, state, bn, "
          "create_time, update_time) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
          {id, line.companyId, line.goodsId, line.skuId, line.warehouseId, e.sn, bn, nowMs, nowMs});
    } else {
      id = s->text("_id");
      // The serial moves to this line's warehouse and sku, with state 1 when coming in and the
      // state from stateAfterLeaving when going out.
      conn.execute(
          "UPDATE serial SET state = ?, warehouse_id = ?, sku_id = ?, update_time = ? "
          "WHERE company_id = ? AND _id = ?",
          {sign > 0 ? int64_t{1} : stateAfterLeaving(line.stkType), line.warehouseId, line.skuId,
           nowMs, line.companyId, id});
    }
    serialRecord(conn, line.companyId, id, doc.ordersId, doc.ordersNo, line.stkType, sign,
                 std::nullopt, nowMs);
  }
}

}  // namespace

// A zero-quantity line needs no entries; a goods item with both bits set checks batches first,
// then serials.
void check(store::Connection& conn, const LineContext& line, MoveLine& entries, Taken& taken) {
  if (line.effect == 0) return;
  if (line.traceType & kBatches) checkBatches(conn, line, entries, taken);
  if (line.traceType & kSerials) checkSerials(conn, line, entries, taken);
}

// Expects check to have passed on the same line first, because outgoing lookups use the batch ids
// that check resolved.
void book(store::Connection& conn, const LineContext& line, MoveLine& entries,
          const DocumentRef& doc, int64_t nowMs) {
  if (line.effect == 0) return;
  if (line.traceType & kBatches) bookBatches(conn, line, entries, doc, nowMs);
  if (line.traceType & kSerials) bookSerials(conn, line, entries, doc, nowMs);
}

// Only original records (reverse_of IS NULL) are countered, never earlier counter-records, taken
// in batch or serial order and then by sequence.
void reverse(store::Connection& conn, const std::string& companyId, const std::string& ordersId,
             int64_t nowMs) {
  for (const auto& r : conn.query(
           "SELECT r.batch_id, r.n, r.orders_no, r.stk_type, r.type, r.quantity, b.bn, "
           "b.quantity AS held FROM batch_record r JOIN batch b ON b.company_id = r.company_id "
           "AND b._id = r.batch_id WHERE r.company_id = ? AND r.stock_orders_id = ? AND "
           "r.reverse_of IS NULL ORDER BY r.batch_id, r.n",
           {companyId, ordersId})) {
    // back is the opposite direction of the original: an inflow of type 1 is taken out as -1, and
    // an outflow is put back as +1.
    auto back = -r.integer("type");
    auto q = r.integer("quantity");
    // What came in and has since left cannot be taken back.
    if (back < 0 && conn.execute("UPDATE batch SET quantity = quantity - ?, update_time = ? "
                                 "WHERE company_id = ? AND _id = ? AND quantity >= ?",
                                 {q, nowMs, companyId, r.text("batch_id"), q}) == 0)
      throw err::refused("批次库存不足：" + r.text("bn"));
    // Putting back an outflow has no limit; it simply adds the quantity again.
    if (back > 0)
      conn.execute(
          "UPDATE batch SET quantity = quantity + ?, update_time = ? WHERE company_id = ? AND "
          "_id = ?",
          {q, nowMs, companyId, r.text("batch_id")});
    // The counter-record keeps the original's document number and business type and points at its
    // n through reverse_of.
    batchRecord(conn, companyId, r.text("batch_id"), ordersId, r.text("orders_no"),
                r.integer("stk_type"), back, q, r.integer("n"), nowMs);
  }
  for (const auto& r : conn.query(
           "SELECT r.serial_id, r.n, r.orders_no, r.stk_type, r.type, s.sn, s.state, "
           "s.warehouse_id FROM serial_record r JOIN serial s ON s.company_id = r.company_id AND "
           "s._id = r.serial_id WHERE r.company_id = ? AND r.stock_orders_id = ? AND "
           "r.reverse_of IS NULL ORDER BY r.serial_id, r.n",
           {companyId, ordersId})) {
    // Taking back an inflow needs the serial still in stock, and returning an outflow needs it out
    // of stock.
    auto back = -r.integer("type");
    auto state = r.integer("state");
    if (back < 0 && state != 1) throw err::refused("该序列号已出库：" + r.text("sn"));
    if (back > 0 && state == 1) throw err::refused("序列号已在库：" + r.text("sn"));
    // A returned serial goes back to state 1 even if it left as 3 or 4, and a withdrawn one always
    // becomes state 2; its warehouse is left unchanged.
    conn.execute("UPDATE serial SET state = ?, update_time = ? WHERE company_id = ? AND _id = ?",
                 {back > 0 ? int64_t{1} : int64_t{2}, nowMs, companyId, r.text("serial_id")});
    serialRecord(conn, companyId, r.text("serial_id"), ordersId, r.text("orders_no"),
                 r.integer("stk_type"), back, r.integer("n"), nowMs);
  }
}

}  // namespace pelor::stock::trace
