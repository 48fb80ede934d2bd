#include "stock/stock_engine.h"

#include <cstdlib>
#include <map>
#include <unordered_map>

#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "settings/numbering.h"
#include "stock/ledger.h"
#include "stock/order_source.h"
#include "stock/stock_trace.h"
#include "store/bulk.h"

namespace pelor::stock {
namespace {

using nlohmann::json;

constexpr int64_t kMaxQty = 1'000'000'000'000;     // a billion units, in thousandths
constexpr int64_t kMaxPrice = 10'000'000'000'000;  // a billion yuan, in tenths of a fen

struct GoodsInfo {
  std::string name, unit;  // `unit` is the base unit
  int traceType = 0;
  int64_t bidPrice = 0, cost = 0;
  std::vector<std::pair<std::string, int64_t>>
      units;  // name → scale, read only when a line needs it

  // Base units in one `sent` unit (thousandths); 0 when the goods has no such unit. The base unit
  // (also what an empty unit means) is one base unit, whatever else the goods has.
  int64_t scaleOf(const std::string& sent) const {
    if (sent.empty() || sent == unit) return 1000;
    for (const auto& [name, scale] : units)
      if (name == sent) return scale;
    return 0;
  }
};

// What the lines need of their goods and SKUs, read for the whole document at once.
class GoodsCache {
 public:
  GoodsCache(store::Connection& conn, const Document& doc) {
    std::vector<std::string> ids, withSku;
    for (const auto& line : doc.lines) {
      if (line.goodsId.empty()) continue;
      ids.push_back(line.goodsId);
      if (!line.skuId.empty()) withSku.push_back(line.goodsId);
    }
    // By key alone: with `deleted` in the condition SQLite walks every goods of the company
    // through the list index instead.
    for (const auto& r : store::bulk::queryIn(
             conn,
             "SELECT _id, name, unit, trace_type, bid_price, cost_price, deleted FROM goods "
             "WHERE company_id = ? AND _id",
             {doc.companyId}, ids))
      if (r.integer("deleted") == 0)
        known_.emplace(r.text("_id"), GoodsInfo{r.text("name"),
                                                r.text("unit"),
                                                static_cast<int>(r.integer("trace_type")),
                                                r.integer("bid_price"),
                                                r.integer("cost_price"),
                                                {}});
    readUnitLists(conn, doc);
    for (const auto& r : store::bulk::queryIn(
             conn, "SELECT goods_id, _id, sku_id FROM goods_sku WHERE company_id = ? AND goods_id",
             {doc.companyId}, withSku))
      skus_[r.text("goods_id")].emplace_back(r.text("_id"), r.text("sku_id"));
  }

  const GoodsInfo* find(const std::string& id) const {
    auto it = known_.find(id);
    return it != known_.end() ? &it->second : nullptr;
  }

  // The stock key of a line's SKU: a price row maps to its combination; "" stays "".
  std::optional<std::string> skuKey(const std::string& goodsId, const std::string& sent) const {
    if (sent.empty()) return std::string();
    auto it = skus_.find(goodsId);
    if (it == skus_.end()) return std::nullopt;
    for (const auto& [rowId, skuId] : it->second)
      if (rowId == sent || skuId == sent) return skuId;
    return std::nullopt;
  }

 private:
  // The unit lists live in the goods' page documents; only goods that a line counts in another
  // unit than the base one have theirs read and parsed.
  void readUnitLists(store::Connection& conn, const Document& doc) {
    std::vector<std::string> ids;
    for (const auto& line : doc.lines)
      if (const auto* g = find(line.goodsId); g && g->scaleOf(line.unit) != 1000)
        ids.push_back(line.goodsId);
    for (const auto& r : store::bulk::queryIn(
             conn, "SELECT _id, doc FROM goods WHERE company_id = ? AND _id", {doc.companyId}, ids))
      known_.at(r.text("_id")).units = unitsOf(r.text("doc"));
  }

  static std::vector<std::pair<std::string, int64_t>> unitsOf(const std::string& text) {
    std::vector<std::pair<std::string, int64_t>> units;
    auto doc = json::parse(text, nullptr, false);
    auto list = doc.is_object() ? doc.value("unit_list", json::array()) : json::array();
    if (list.is_array())
      for (const auto& u : list)
        if (u.is_object() && u.value("unit", json()).is_string())
          if (auto scale = money::qtyToStored(u.value("scale", json(1))); scale && *scale > 0)
            units.emplace_back(u["unit"].get<std::string>(), *scale);
    return units;
  }

  std::unordered_map<std::string, GoodsInfo> known_;
  // goods id → (price row id, combination id) of its price rows
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> skus_;
};

// A line as booked: its goods, key, scale and signed effect in base units.
struct Resolved {
  std::string skuId, name;
  int64_t scale = 1000, base = 0, effect = 0;
  int traceType = 0;
  int64_t bidPrice = 0, goodsCost = 0;
};

std::vector<Resolved> resolveLines(store::Connection& conn, const Document& doc) {
  GoodsCache goods(conn, doc);
  std::vector<Resolved> out(doc.lines.size());
  int dir = doc.stkType >= 0 ? 1 : -1;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const auto& line = doc.lines[i];
    if (line.goodsId.empty()) continue;
    auto& r = out[i];
    r.name = line.goodsName;
    auto label = [&] { return ledger::lineLabel(i, r.name); };
    const auto* g = goods.find(line.goodsId);
    if (!g) throw err::refused(label() + "商品不存在");
    if (r.name.empty()) r.name = g->name;
    r.scale = g->scaleOf(line.unit);
    if (r.scale <= 0) throw err::refused(label() + "单位不存在：" + line.unit);
    auto sku = goods.skuKey(line.goodsId, line.skuId);
    if (!sku) throw err::refused(label() + "商品规格不存在");
    r.skuId = *sku;
    r.traceType = g->traceType;
    r.bidPrice = g->bidPrice;
    r.goodsCost = g->cost;
    // Bounds keep every sum of balances and amounts far inside 64 bits.
    if (line.qty > kMaxQty || line.qty < -kMaxQty || line.price > kMaxPrice ||
        line.price < -kMaxPrice)
      throw err::refused(label() + "数量或单价超出范围");
    for (const auto& b : line.batches)
      if (b.quantity > kMaxQty || b.quantity < -kMaxQty)
        throw err::refused(label() + "数量或单价超出范围");
    r.base = money::mulDiv(line.qty, r.scale, 1000);
    r.effect = dir * r.base;
  }
  return out;
}

std::string warehouseFor(store::Connection& conn, const Document& doc) {
  doc.rights.require(doc.warehouseId);
  auto row = conn.queryOne(
      "SELECT name, state FROM warehouse WHERE company_id = ? AND _id = ? AND deleted = 0",
      {doc.companyId, doc.warehouseId});
  if (!row) throw err::refused("仓库不存在");
  auto name = row->text("name");
  auto state = row->integer("state");
  if (state == 2 && !doc.allowLocked)
    throw err::refused("仓库【" + name + "】盘点锁定中，暂停出入库");
  if (state == 0) throw err::refused("仓库【" + name + "】已停用");
  return name;
}

// What an inflow brings, before the company's cost method weighs it in.
struct Inflow {
  bool atCurrent = false;  // enters at the record's cost
  bool forced = false;     // at a cost the caller gives
  bool entered = false;    // at the price entered on the line
  int64_t amount = 0;      // for the whole inflow, tenths of a fen
  int64_t unitCost = 0;    // that per base unit
};

// An inflow is valued by the first that applies: the cost the caller gives (the engine's own
// documents: a transfer's source cost, a stock-taking's or adjustment's cost); a line applying a
// purchase line, at its share of that line's amount; goods the company already holds coming
// back (a sales return, an overage, a transfer-in, a return line taken in by a stock-out), at the
// record's cost; any other stock-in, at the price entered.
Inflow inflowOf(const Document& doc, const MoveLine& line, const Resolved& r,
                std::optional<int64_t> purchaseAmount) {
  auto valued = [&](int64_t amount) {
    amount = amount < 0 ? -amount : amount;
    return Inflow{.amount = amount, .unitCost = money::mulDiv(amount, 1000, r.effect)};
  };
  if (line.cost)
    return {.forced = true,
            .amount = money::mulDiv(r.effect, *line.cost, 1000),
            .unitCost = *line.cost};
  if (purchaseAmount) return valued(*purchaseAmount);
  if (doc.stkType < 0 || doc.stkType == 1 || doc.stkType == 3 || doc.stkType == 4)
    return {.atCurrent = true};
  auto in = valued(money::mulDiv(line.qty, line.price, 1000));
  in.entered = true;
  return in;
}

// The record's cost once the inflow is in, by the company's method: 1 moving average, 2 the
// purchase price, 3 the goods' bid price.
int64_t costAfter(const Inflow& in, int stkType, const Resolved& r, const ledger::StockRow& row,
                  int costMethod) {
  if (costMethod == 3) return r.bidPrice;
  if (in.atCurrent) return row.cost;
  if (costMethod == 2 && !in.forced)
    return stkType == 2 || row.remain <= 0 ? in.unitCost : row.cost;
  return ledger::averageCost(row.remain, row.cost, r.effect, in.unitCost);
}

void insertHeader(store::Connection& conn, const Document& doc, const Booked& booked,
                  const std::string& warehouseName, int64_t nowMs) {
  json extra{{"remark", doc.remark}, {"rel_extend", doc.relExtend}};
  conn.execute(
      "INSERT INTO stock_orders (_id, company_id, orders_no, orders_date, stk_type, "
      "warehouse_id, warehouse_name, state, origin_kind, rel_orders_type, rel_orders_id, "
      "rel_orders_no, biz_type, biz_id, biz_name, create_uid, create_uname, approved_name, doc, "
      "create_time, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?)",
      {booked.ordersId,
       doc.companyId,
       booked.ordersNo,
       doc.ordersDate,
       int64_t{doc.stkType},
       doc.warehouseId,
       warehouseName,
       int64_t{doc.state},
       doc.originKind,
       doc.relOrdersType,
       doc.relOrdersId,
       doc.relOrdersNo,
       int64_t{doc.bizType},
       doc.bizId,
       doc.bizName,
       doc.createUid,
       doc.createUname,
       doc.state >= 1 ? doc.createUname : std::string(),
       extra.dump(),
       nowMs,
       nowMs});
}

json traceDoc(const MoveLine& line) {
  auto out = line.doc.is_object() ? line.doc : json::object();
  json bn = json::array(), sn = json::array();
  for (const auto& b : line.batches)
    bn.push_back({{"bn_id", b.bnId},
                  {"bn", b.bn},
                  {"prod_date", b.prodDate},
                  {"expire_date", b.expireDate},
                  {"period_num", b.periodNum},
                  {"quantity", money::storedToQty(b.quantity)}});
  for (const auto& s : line.serials) sn.push_back({{"sn", s.sn}, {"remark", s.remark}});
  out["bnlist"] = std::move(bn);
  out["snlist"] = std::move(sn);
  return out;
}

// Fills the source order's number and party onto the document, from the order itself.
std::optional<source::Order> sourceOf(store::Connection& conn, Document& doc) {
  if (doc.relOrdersId.empty() || !source::isTradeType(doc.relOrdersType)) return std::nullopt;
  auto order = source::requireApplicable(conn, doc.companyId, doc.relOrdersType, doc.relOrdersId,
                                         doc.stkType);
  doc.relOrdersNo = order.no;
  doc.bizType = order.bizType;
  doc.bizId = order.partyId;
  doc.bizName = order.partyName;
  doc.relExtend = {{"type", order.bizType == 1 ? "store" : "supplier"}, {"name", order.partyName}};
  return order;
}

}  // namespace

std::string requireOpenWarehouse(store::Connection& conn, const std::string& companyId,
                                 const std::string& warehouseId) {
  Document probe;
  probe.companyId = companyId;
  probe.warehouseId = warehouseId;
  return warehouseFor(conn, probe);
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

std::string postingTurn() { return settings::ordersNoCounter("stock"); }

Booked post(store::Connection& conn, const Document& sent, int64_t nowMs) {
  Document doc = sent;
  // Checks in order, each over every line: warehouse → goods and unit → traces → source →
  // negative rule (at booking). The first fault refuses the whole document.
  auto warehouseName = warehouseFor(conn, doc);
  auto resolved = resolveLines(conn, doc);
  auto label = [&](std::size_t i) { return ledger::lineLabel(i, resolved[i].name); };
  trace::Taken taken;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    if (doc.lines[i].goodsId.empty() || resolved[i].traceType == 0) continue;
    trace::check(conn,
                 {doc.companyId, doc.lines[i].goodsId, resolved[i].skuId, doc.warehouseId, label(i),
                  resolved[i].effect, doc.stkType, resolved[i].traceType},
                 doc.lines[i], taken);
  }
  auto order = sourceOf(conn, doc);
  std::map<std::string, int64_t> applied;
  std::vector<std::optional<int64_t>> purchaseAmounts(doc.lines.size());
  if (order)
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
      const auto& line = doc.lines[i];
      // A line naming no order line is the clerk's own, valued and booked as on a document of
      // the same type made by hand; it leaves the order alone.
      if (line.goodsId.empty() || line.srcLineId.empty()) continue;
      auto amount = source::checkLine(conn, doc.companyId, *order, line.srcLineId, line.goodsId,
                                      resolved[i].base, label(i), applied);
      if (doc.stkType == 2) purchaseAmounts[i] = amount;
    }

  auto policy = ledger::policyOf(conn, doc.companyId);
  Booked booked{newId(nowMs), settings::nextOrdersNo(conn, doc.companyId, "stock", "KC", nowMs)};
  insertHeader(conn, doc, booked, warehouseName, nowMs);
  ledger::Book book(conn, doc.companyId, doc.warehouseId, nowMs);
  std::vector<std::string> goodsIds;
  ledger::GoodsCosts costs;
  for (std::size_t i = 0; i < doc.lines.size(); ++i)
    if (!doc.lines[i].goodsId.empty()) {
      goodsIds.push_back(doc.lines[i].goodsId);
      costs.emplace(doc.lines[i].goodsId, resolved[i].goodsCost);
    }
  book.preload(goodsIds, costs);
  std::vector<store::Params> lines;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    auto& line = doc.lines[i];
    const auto& r = resolved[i];
    auto lineId = newId(nowMs);
    // A line states what it booked, per line unit, unless it was valued at the price entered.
    int64_t price = line.price, amount = money::mulDiv(line.qty, line.price, 1000);
    if (!line.goodsId.empty() && r.effect != 0) {
      auto& row = book.record(line.goodsId, r.skuId);
      policy.requireStock(row, r.effect, label(i));
      ledger::Movement m{booked.ordersId, lineId,   line.goodsId, r.skuId, doc.warehouseId,
                         doc.stkType,     r.effect, row.cost,     0,       doc.ordersDate,
                         std::nullopt};
      bool entered = false;
      if (r.effect > 0) {
        auto in = inflowOf(doc, line, r, purchaseAmounts[i]);
        m.cost = costAfter(in, doc.stkType, r, row, policy.costMethod);
        m.amount = in.atCurrent ? money::mulDiv(r.effect, m.cost, 1000) : in.amount;
        entered = in.entered;
      } else {
        m.amount = -money::mulDiv(-r.effect, row.cost, 1000);
      }
      book.append(row, m);
      if (!entered) {
        amount = line.qty < 0 ? -std::abs(m.amount) : std::abs(m.amount);
        price = money::mulDiv(amount, 1000, line.qty);
      }
      if (r.traceType != 0)
        trace::book(conn,
                    {doc.companyId, line.goodsId, r.skuId, doc.warehouseId, label(i), r.effect,
                     doc.stkType, r.traceType},
                    line, {booked.ordersId, booked.ordersNo, doc.bizType, doc.bizName}, nowMs);
    }
    lines.push_back({lineId, doc.companyId, booked.ordersId, static_cast<int64_t>(i), line.goodsId,
                     line.goodsId.empty() ? line.skuId : r.skuId, line.goodsName, line.unit,
                     r.scale, line.qty, r.base, price, amount,
                     order ? line.srcLineId : std::string(), int64_t{r.traceType},
                     traceDoc(line).dump()});
  }
  store::bulk::insert(conn, "stock_orders_goods",
                      {"_id", "company_id", "orders_id", "seq", "goods_id", "sku_id", "goods_name",
                       "goods_unit", "unit_scale", "goods_cnt", "base_cnt", "goods_price",
                       "total_money", "src_line_id", "trace_type", "doc"},
                      lines);
  book.flush();
  if (order) source::apply(conn, doc.companyId, *order, applied, nowMs);
  return booked;
}

}  // namespace pelor::stock
