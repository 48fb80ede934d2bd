/*
 * Shared workflow for sheets of any Kind: a header row in kind.table with its lines in
 * sheet_orders_goods. readLines reads lines from the request, checking goods, unit, SKU and price
 * and leaving quantities to the caller's readQty; save stores them, replacing every line of the
 * sheet. A sheet starts at state 0, goes to 1 on approve, to 2 on process (where the kind's
 * execute callback books stock documents through executionDocument and postIfAny) and to 9 on
 * complete; voidSheet marks it void and, once executed, voids its stock documents. Every state
 * change is an UPDATE guarded by the state read, and reads are limited to the creator unless
 * query-orders-all, and to rows naming a warehouse the member may use.
 */
#include "stock/sheets.h"

#include <algorithm>

#include "actions/idempotency.h"
#include "actions/params.h"
#include "actions/records.h"
#include "company/warehouse_rights.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "core/text.h"
#include "services/services.h"
#include "settings/numbering.h"
#include "store/dialect.h"

namespace pelor::stock::sheets {
namespace {

using actions::Call;
using nlohmann::json;

constexpr const char* kMissing = "单据不存在";
constexpr const char* kChanged = "单据状态已变更，请刷新";
constexpr const char* kWrongState = "当前单据状态不允许该操作";
constexpr std::size_t kMaxLines = 500;
constexpr std::size_t kMaxLineText = 200;

// A short text of a line kept for display; refused when it is not text, too long, or holds
// control characters (a remark may hold line breaks).
std::string lineText(const json& in, const char* key, std::size_t index, const std::string& name) {
  auto value = actions::textField(in, key, actions::remarkOr(key));
  // Length is counted by text::utf8Length rather than in bytes.
  if (text::utf8Length(value) > kMaxLineText)
    throw err::refused(lineLabel(index, name) + "内容过长: " + key);
  return value;
}

// Answers the scale of the first unit_list entry named `unit` whose scale converts to a positive
// stored value. A missing scale counts as 1, and an entry with a bad scale is skipped. 0 means no
// usable entry, which readLine refuses.
int64_t unitScaleOf(const json& goodsDoc, const std::string& unit) {
  for (const auto& u : goodsDoc.value("unit_list", json::array()))
    if (u.is_object() && u.value("unit", json()) == unit)
      if (auto scale = money::qtyToStored(u.value("scale", json(1))); scale && *scale > 0)
        return *scale;
  return 0;
}

// The stock key of a line: the combination behind the sent price-row or combination id.
std::optional<std::string> skuOf(store::Connection& conn, const std::string& companyId,
                                 const std::string& goodsId, const std::string& sent) {
  // An empty id means the line has no SKU: its stock key is the empty string, unlike nullopt,
  // which the caller refuses.
  if (sent.empty()) return std::string();
  // The sent id may be either the goods_sku row id or its sku_id, and only rows of the same goods
  // match.
  auto row = conn.queryOne(
      "SELECT sku_id FROM goods_sku WHERE company_id = ? AND goods_id = ? AND (_id = ? OR "
      "sku_id = ?)",
      {companyId, goodsId, sent, sent});
  if (!row) return std::nullopt;
  return row->text("sku_id");
}

Line readLine(store::Connection& conn, const std::string& companyId, const json& in,
              std::size_t index) {
  if (!in.is_object()) throw err::badParam("参数格式错误: orders_goods");
  Line line;
  line.goodsId = actions::textField(in, "goods_id");
  auto sentName = actions::textField(in, "goods_name");
  // Name, code, base unit and trace type come from the goods row; the sent name only labels the
  // refusal when the goods is missing or deleted.
  auto goods = conn.queryOne(
      "SELECT code, name, unit, trace_type, doc FROM goods WHERE company_id = ? AND _id = ? AND "
      "deleted = 0",
      {companyId, line.goodsId});
  if (!goods) throw err::refused(lineLabel(index, sentName) + "商品不存在");
  line.goodsName = goods->text("name");
  line.goodsNo = goods->text("code");
  line.baseUnit = goods->text("unit");
  line.traceType = goods->integer("trace_type");
  line.goodsUnit = actions::textField(in, "goods_unit");
  if (line.goodsUnit.empty()) line.goodsUnit = line.baseUnit;
  auto goodsDoc = actions::docOf(goods->text("doc"));
  // The base unit has scale 1000 and another unit's scale is on that footing, so baseQty
  // multiplies by it and divides by 1000.
  line.unitScale = line.goodsUnit == line.baseUnit ? 1000 : unitScaleOf(goodsDoc, line.goodsUnit);
  if (line.unitScale <= 0)
    throw err::refused(lineLabel(index, line.goodsName) + "单位不存在：" + line.goodsUnit);
  line.goodsSkuId = actions::textField(in, "goods_sku_id");
  auto sku = skuOf(conn, companyId, line.goodsId, line.goodsSkuId);
  if (!sku) throw err::refused(lineLabel(index, line.goodsName) + "规格不存在");
  line.skuId = *sku;
  // A missing price counts as 0. A value fenToStored cannot convert is a bad parameter, and a
  // negative one is a refusal naming the line.
  auto price = money::fenToStored(in.value("goods_price", json(0)));
  if (!price) throw err::badParam("参数格式错误: goods_price");
  if (*price < 0) throw err::refused(lineLabel(index, line.goodsName) + "单价不能为负数");
  line.goodsPrice = *price;
  // doc keeps only these three texts; quantities are left for the caller's readQty.
  for (const char* key : {"goods_img", "goods_spec", "remark"})
    line.doc[key] = lineText(in, key, index, line.goodsName);
  return line;
}

// A non-object is not empty, so it reaches readLine and fails there as a bad parameter.
bool isEmptyLine(const json& in) {
  return in.is_object() && actions::textField(in, "goods_id").empty() &&
         actions::textField(in, "goods_name").empty();
}

json lineJson(const Line& l) {
  // Starting from doc keeps the display texts, and the fixed keys below overwrite any doc key of
  // the same name.
  json out = l.doc;
  out["goods_id"] = l.goodsId;
  out["goods_sku_id"] = l.goodsSkuId;
  out["sku_id"] = l.skuId;
  out["goods_name"] = l.goodsName;
  out["goods_no"] = l.goodsNo;
  out["goods_unit"] = l.goodsUnit;
  out["trace_type"] = l.traceType;
  out["stock_cnt"] = money::storedToQty(l.stockCnt);
  out["actual_cnt"] = money::storedToQty(l.actualCnt);
  out["goods_cnt"] = money::storedToQty(l.goodsCnt);
  out["goods_price"] = money::storedToFen(l.goodsPrice);
  out["total_money"] = money::storedToFen(l.totalMoney);
  return out;
}

std::optional<store::Row> findLive(Call& call, const Kind& kind) {
  auto id = actions::textField(call.data, "ordersId");
  // Voided rows are never found; read rights are checked by require, not here.
  return call.conn.queryOne(
      "SELECT * FROM " + kind.table + " WHERE company_id = ? AND _id = ? AND void = 0",
      {call.member->companyId, id});
}

void moveState(Call& call, const Kind& kind, const store::Row& row, int64_t from, int64_t to,
               const std::string& extraSets = "", store::Params extra = {}) {
  // The state read from the row is checked first for a clear refusal; the guarded UPDATE then
  // catches a change made after that read.
  if (row.integer("state") != from) throw err::refused(kWrongState);
  // Parameters follow the placeholders: state and update_time, then the values for extraSets in
  // its order, then the WHERE values.
  store::Params params{to, call.services.clock.nowMs()};
  params.insert(params.end(), extra.begin(), extra.end());
  params.insert(params.end(), {call.member->companyId, row.text("_id"), from});
  if (call.conn.execute("UPDATE " + kind.table + " SET state = ?, update_time = ?" + extraSets +
                            " WHERE company_id = ? AND _id = ? AND state = ? AND void = 0",
                        params) == 0)
    throw err::refused(kChanged);
}

std::vector<std::string> stockOrdersIds(Call& call, const Kind& kind, const std::string& id) {
  std::vector<std::string> ids;
  // Only live stock documents linked back to this sheet are listed, oldest first, which is also
  // the order voidSheet voids them in.
  for (const auto& r : call.conn.query(
           "SELECT _id FROM stock_orders WHERE company_id = ? AND rel_orders_type = ? AND "
           "rel_orders_id = ? AND void = 0 ORDER BY create_time, orders_no",
           {call.member->companyId, kind.type, id}))
    ids.push_back(r.text("_id"));
  return ids;
}

json headerJson(const Kind& kind, const store::Row& r) {
  json out = {{"_id", r.text("_id")},
              {"orders_type", kind.type},
              {"orders_no", r.text("orders_no")},
              {"orders_date", r.integer("orders_date")},
              {"state", r.integer("state")},
              {"remark", r.text("remark")},
              {"create_uid", r.text("create_uid")},
              {"create_uname", r.text("create_uname")},
              {"approved_name", r.text("approved_name")},
              {"approve_time", r.integer("approve_time")},
              {"create_time", r.integer("create_time")}};
  // Kind columns are converted by their kind: money from stored form to fen, quantities from
  // stored form to plain quantities.
  for (const auto& c : kind.textColumns) out[c] = r.text(c);
  for (const auto& c : kind.moneyColumns) out[c] = money::storedToFen(r.integer(c));
  for (const auto& c : kind.qtyColumns) out[c] = money::storedToQty(r.integer(c));
  return out;
}

// Rows naming at least one warehouse the member may use.
store::sql::Condition readableWarehouses(Call& call, const Kind& kind) {
  // A member with every warehouse gets no condition.
  auto rights = company::WarehouseRights::of(*call.member);
  if (rights.all) return {};
  std::string sql;
  store::Params params;
  for (const auto& column : kind.warehouseColumns) {
    auto one = rights.filter(column);
    const std::string lead = " AND ";
    // Each column's filter is stripped of its leading " AND " and the pieces are joined with OR. A
    // row therefore passes when any of its warehouse columns is allowed, as mayRead decides for
    // one row.
    sql += (sql.empty() ? "" : " OR ") + one.sql.substr(lead.size());
    params.insert(params.end(), one.params.begin(), one.params.end());
  }
  return {" AND (" + sql + ")", params};
}

bool mayRead(Call& call, const Kind& kind, const store::Row& row) {
  // Without query-orders-all, a member reads only sheets they created; list applies the same rule.
  if (!call.member->holdsAny({"query-orders-all"}) && row.text("create_uid") != call.userId())
    return false;
  auto rights = company::WarehouseRights::of(*call.member);
  for (const auto& column : kind.warehouseColumns)
    if (rights.allows(row.text(column))) return true;
  return false;
}

// A sheet the caller may act on: one they may read, naming only warehouses they may use (as
// its save required).
store::Row requireForAct(Call& call, const Kind& kind) {
  auto row = require(call, kind);
  auto rights = company::WarehouseRights::of(*call.member);
  // Acting needs every warehouse column allowed, where reading needs only one.
  for (const auto& column : kind.warehouseColumns) rights.require(row.text(column));
  return row;
}

}  // namespace

// Example: a unit of scale 12000 turns lineQty 2000 into 2000 × 12000 / 1000 = 24000 in base
// units.
int64_t Line::baseQty(int64_t lineQty) const { return money::mulDiv(lineQty, unitScale, 1000); }

std::string lineLabel(std::size_t index, const std::string& name) {
  // index is zero-based: index 0 with name X gives "#1:「X」".
  return "#" + std::to_string(index + 1) + ":「" + name + "」";
}

std::vector<Line> readLines(store::Connection& conn, const std::string& companyId, const json& data,
                            const QtyReader& readQty) {
  auto sent = actions::listField(data, "orders_goods");
  // The limit counts sent rows before empty ones are skipped.
  if (sent.size() > kMaxLines) throw err::refused("单据商品最多500行");
  std::vector<Line> lines;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    // i keeps counting skipped rows, so each label numbers the row where the caller sent it.
    if (isEmptyLine(sent[i])) continue;
    auto line = readLine(conn, companyId, sent[i], i);
    // readQty fills the line's quantities and may refuse it; a line enters the result only after
    // both readers pass.
    readQty(sent[i], line, i);
    lines.push_back(std::move(line));
  }
  if (lines.empty()) throw err::refused("未添加任何商品信息");
  return lines;
}

std::vector<Line> loadLines(store::Connection& conn, const std::string& companyId,
                            const std::string& ordersId) {
  std::vector<Line> lines;
  // The LEFT JOIN keeps lines whose goods row is gone. Base unit and trace type are the goods'
  // current values, while everything else is as saved.
  for (const auto& r :
       conn.query("SELECT l.*, g.unit AS base_unit, g.trace_type FROM sheet_orders_goods l "
                  "LEFT JOIN goods g ON g.company_id = l.company_id AND g._id = l.goods_id "
                  "WHERE l.company_id = ? AND l.orders_id = ? ORDER BY l.seq",
                  {companyId, ordersId})) {
    Line l;
    l.goodsId = r.text("goods_id");
    l.skuId = r.text("sku_id");
    l.goodsSkuId = r.text("goods_sku_id");
    l.goodsName = r.text("goods_name");
    l.goodsNo = r.text("goods_no");
    l.goodsUnit = r.text("goods_unit");
    l.baseUnit = r.text("base_unit");
    l.unitScale = r.integer("unit_scale");
    l.stockCnt = r.integer("stock_cnt");
    l.actualCnt = r.integer("actual_cnt");
    l.goodsCnt = r.integer("goods_cnt");
    l.goodsPrice = r.integer("goods_price");
    l.totalMoney = r.integer("total_money");
    l.traceType = r.integer("trace_type");
    l.doc = actions::docOf(r.text("doc"));
    lines.push_back(std::move(l));
  }
  return lines;
}

void writeLines(store::Connection& conn, const std::string& companyId, const Kind& kind,
                const std::string& ordersId, const std::vector<Line>& lines, int64_t nowMs) {
  // Saving replaces every line: the old rows are deleted, and each line gets a new id and a seq
  // counted from 0 in sent order, which loadLines sorts by.
  conn.execute("DELETE FROM sheet_orders_goods WHERE company_id = ? AND orders_id = ?",
               {companyId, ordersId});
  int64_t seq = 0;
  for (const auto& l : lines)
    conn.execute(
        "INSERT INTO sheet_orders_goods (_id, company_id, orders_type, orders_id, seq, goods_id, "
        "sku_id, goods_sku_id, goods_name, goods_no, goods_unit, unit_scale, stock_cnt, "
        "actual_cnt, goods_cnt, goods_price, total_money, doc) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {newId(nowMs), companyId, kind.type, ordersId, seq++, l.goodsId, l.skuId, l.goodsSkuId,
         l.goodsName, l.goodsNo, l.goodsUnit, l.unitScale, l.stockCnt, l.actualCnt, l.goodsCnt,
         l.goodsPrice, l.totalMoney, l.doc.dump()});
}

std::string warehouseName(Call& call, const std::string& warehouseId, const char* missing) {
  auto row = call.conn.queryOne(
      "SELECT name FROM warehouse WHERE company_id = ? AND _id = ? AND deleted = 0",
      {call.member->companyId, warehouseId});
  // Existence is checked first, so an unknown warehouse gets the caller's `missing` text before
  // any rights refusal.
  if (!row) throw err::refused(missing);
  company::WarehouseRights::of(*call.member).require(warehouseId);
  return row->text("name");
}

int64_t bookQty(store::Connection& conn, const std::string& companyId, const Line& line,
                const std::string& warehouseId) {
  auto balance = balanceOf(conn, companyId, line.goodsId, line.skuId, warehouseId);
  // This is the inverse of baseQty: a remain of 24000 base units with unit scale 12000 reads as
  // 2000 in the line's unit.
  return money::mulDiv(balance.remain, 1000, line.unitScale);
}

std::string save(Call& call, const Kind& kind, const std::string& ordersId, const Columns& header,
                 const std::vector<Line>& lines) {
  const auto& company = call.member->companyId;
  auto now = call.services.clock.nowMs();
  std::string names, marks, sets;
  store::Params values;
  // The three lists are built in header order, so columns, placeholders and values line up in both
  // statements.
  for (const auto& [column, value] : header) {
    names += ", " + column;
    marks += ", ?";
    sets += ", " + column + " = ?";
    values.push_back(value);
  }
  // An empty ordersId creates a sheet with a new id, the kind's next orders number and the creator
  // fields, with no state check.
  if (ordersId.empty()) {
    auto id = newId(now);
    store::Params params{id,
                         company,
                         settings::nextOrdersNo(call.conn, company, kind.type, kind.prefix, now),
                         call.userId(),
                         call.member->memberName,
                         now,
                         now};
    params.insert(params.end(), values.begin(), values.end());
    call.conn.execute("INSERT INTO " + kind.table +
                          " (_id, company_id, orders_no, create_uid, create_uname, create_time, "
                          "update_time" +
                          names + ") VALUES (?, ?, ?, ?, ?, ?, ?" + marks + ")",
                      params);
    writeLines(call.conn, company, kind, id, lines, now);
    return id;
  }
  auto row = requireForAct(call, kind);
  // Editing is allowed only at state 0, by the creator or a holder of an approve code; the UPDATE
  // repeats the state 0 and void guard.
  if (row.integer("state") != 0) throw err::refused("当前单据状态不允许编辑");
  if (row.text("create_uid") != call.userId() && !call.member->holdsAny(kind.approveCodes))
    throw err::forbidden();
  // After the header values come update_time and then the WHERE values, in placeholder order.
  values.push_back(now);
  values.insert(values.end(), {company, ordersId});
  if (call.conn.execute("UPDATE " + kind.table + " SET " + sets.substr(2) +
                            ", update_time = ? WHERE company_id = ? AND _id = ? AND state = 0 "
                            "AND void = 0",
                        values) == 0)
    throw err::refused(kChanged);
  writeLines(call.conn, company, kind, ordersId, lines, now);
  return ordersId;
}

store::Row require(Call& call, const Kind& kind) {
  auto row = findLive(call, kind);
  // Missing, voided and unreadable sheets all get the same refusal.
  if (!row || !mayRead(call, kind, *row)) throw err::refused(kMissing);
  return *row;
}

json answer(Call& call, const Kind& kind, const store::Row& row) {
  auto out = headerJson(kind, row);
  json lines = json::array();
  for (const auto& l : loadLines(call.conn, call.member->companyId, row.text("_id")))
    lines.push_back(lineJson(l));
  out["orders_goods"] = std::move(lines);
  // These are the ids of the stock documents that executing the sheet booked.
  out["stock_orders_ids"] = stockOrdersIds(call, kind, row.text("_id"));
  return out;
}

void requireApprover(Call& call, const Kind& kind) {
  if (!call.member->holdsAny(kind.approveCodes)) throw err::forbidden();
}

void approve(Call& call, const Kind& kind) {
  requireApprover(call, kind);
  auto row = requireForAct(call, kind);
  // Moves state 0 to 1, recording who approved it and when.
  moveState(call, kind, row, 0, 1, ", approved_uid = ?, approved_name = ?, approve_time = ?",
            {call.userId(), call.member->memberName, call.services.clock.nowMs()});
}

void complete(Call& call, const Kind& kind) {
  requireApprover(call, kind);
  // Only an executed sheet (state 2) can be completed, moving it to state 9.
  moveState(call, kind, requireForAct(call, kind), 2, 9);
}

void process(Call& call, const Kind& kind, const std::function<void(const store::Row&)>& execute) {
  requireApprover(call, kind);
  auto row = requireForAct(call, kind);
  // The state moves before execute runs, so of two concurrent executions the second finds state 2
  // and is refused before booking anything.
  moveState(call, kind, row, 1, 2);
  execute(row);
}

void voidSheet(Call& call, const Kind& kind) {
  auto row = requireForAct(call, kind);
  auto state = row.integer("state");
  bool maker = row.text("create_uid") == call.userId();
  // Full rights may void at any state, the creator only at state 0, and a delete-code holder at
  // state 0 or 1.
  bool allowed = call.member->allRights() || (state == 0 && maker) ||
                 (state <= 1 && call.member->holdsAny(kind.deleteCodes));
  // An executed sheet refused here gets the state refusal rather than forbidden.
  if (!allowed) throw state >= 2 ? err::refused(kWrongState) : err::forbidden();
  auto now = call.services.clock.nowMs();
  // An executed sheet's stock documents are voided first, oldest first, before the sheet itself.
  if (state >= 2)
    for (const auto& id : stockOrdersIds(call, kind, row.text("_id")))
      voidDocument(call.conn, call.member->companyId, id,
                   {company::WarehouseRights::of(*call.member), false, true}, now);
  // The guard repeats the state read, so a concurrent move makes the void fail.
  if (call.conn.execute("UPDATE " + kind.table +
                            " SET void = 1, update_time = ? WHERE company_id = ? AND _id = ? AND "
                            "state = ? AND void = 0",
                        {now, call.member->companyId, row.text("_id"), state}) == 0)
    throw err::refused(kChanged);
}

json list(Call& call, const Kind& kind) {
  static const json none = json::object();
  const auto& d = call.data.is_object() ? call.data : none;
  std::string where = " WHERE o.company_id = ? AND o.void = 0";
  store::Params params{call.member->companyId};
  auto add = [&](const std::string& sql, store::Params p) {
    where += " AND " + sql;
    params.insert(params.end(), p.begin(), p.end());
  };
  if (auto start = actions::rangeStartField(d, "startDay")) add("o.orders_date >= ?", {*start});
  if (auto end = actions::rangeEndField(d, "endDay")) add("o.orders_date <= ?", {*end});
  // The default -1 means no state filter; 0 is a real state.
  if (auto state = actions::integerField(d, "state", -1); state >= 0) add("o.state = ?", {state});
  auto goodsId = actions::textField(d, "goodsId");
  if (!goodsId.empty())
    add("EXISTS (SELECT 1 FROM sheet_orders_goods g WHERE g.company_id = o.company_id AND "
        "g.orders_id = o._id AND g.goods_id = ?)",
        {goodsId});
  auto keyword = actions::keywordField(d);
  if (!keyword.empty()) {
    std::vector<std::string> columns{"o.orders_no", "o.remark", "o.create_uname"};
    for (const auto& c : kind.textColumns)
      if (c.ends_with("_name")) columns.push_back("o." + c);
    auto hit = store::sql::containsText(call.conn.dialect(), columns, keyword);
    add(hit.sql, hit.params);
  }
  // These are the same creator and warehouse limits as mayRead, so list and get agree.
  if (!call.member->holdsAny({"query-orders-all"})) add("o.create_uid = ?", {call.userId()});
  auto readable = readableWarehouses(call, kind);
  where += readable.sql;
  params.insert(params.end(), readable.params.begin(), readable.params.end());

  auto page = actions::pagingOf(d);
  // The count runs before the paging values are appended to params.
  auto total = call.conn.queryOne("SELECT COUNT(*) AS n FROM " + kind.table + " o" + where, params)
                   ->integer("n");
  params.insert(params.end(), {page.pageSize, page.offset()});
  json rows = json::array();
  // Ties on orders_date are broken by _id, which keeps pages stable.
  for (const auto& r :
       call.conn.query("SELECT o.* FROM " + kind.table + " o" + where +
                           " ORDER BY o.orders_date DESC, o._id DESC LIMIT ? OFFSET ?",
                       params))
    rows.push_back(headerJson(kind, r));
  return actions::pageAnswer(std::move(rows), total);
}

std::vector<BatchEntry> oldestBatches(Call& call, const Line& line, const std::string& warehouseId,
                                      int64_t need, std::size_t index) {
  std::vector<BatchEntry> taken;
  // Batches are taken oldest first. Example: a need of 5000 over batches of 3000 and 4000 takes
  // 3000 and then 2000.
  for (const auto& r : call.conn.query(
           "SELECT _id, bn, prod_date, expire_date, period_num, quantity FROM batch "
           "WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND warehouse_id = ? AND "
           "quantity > 0 AND state = 1 ORDER BY create_time, _id",
           {call.member->companyId, line.goodsId, line.skuId, warehouseId})) {
    if (need <= 0) break;
    auto q = std::min(need, r.integer("quantity"));
    taken.push_back({r.text("_id"), r.text("bn"), r.integer("prod_date"), r.integer("expire_date"),
                     r.integer("period_num"), q});
    need -= q;
  }
  // A shortfall after every live batch refuses the line rather than taking part of it.
  if (need > 0) throw err::refused(lineLabel(index, line.goodsName) + "批次库存不足");
  return taken;
}

std::vector<SerialEntry> oldestSerials(Call& call, const Line& line, const std::string& warehouseId,
                                       int64_t need, std::size_t index) {
  // Quantities are stored at 1000 per unit, so a serial-tracked need must be a whole count: 3000
  // asks for 3 serials, and 2500 is refused.
  if (need % 1000 != 0)
    throw err::refused(lineLabel(index, line.goodsName) + "序列号商品数量必须为整数");
  std::vector<SerialEntry> taken;
  for (const auto& r : call.conn.query(
           "SELECT sn FROM serial WHERE company_id = ? AND goods_id = ? AND sku_id = ? AND "
           "warehouse_id = ? AND state = 1 ORDER BY create_time, _id LIMIT ?",
           {call.member->companyId, line.goodsId, line.skuId, warehouseId, need / 1000}))
    taken.push_back({r.text("sn"), ""});
  // Finding fewer live serials than the count refuses the line.
  if (static_cast<int64_t>(taken.size()) * 1000 < need)
    throw err::refused(lineLabel(index, line.goodsName) + "序列号库存不足");
  return taken;
}

// The unit and scale are the caller's, not necessarily the line's own.
MoveLine moveLineOf(const Line& line, const std::string& unit, int64_t unitScale, int64_t qty) {
  MoveLine move;
  move.goodsId = line.goodsId;
  move.skuId = line.skuId;
  move.goodsName = line.goodsName;
  move.unit = unit;
  move.unitScale = unitScale;
  move.qty = qty;
  return move;
}

Document executionDocument(Call& call, const Kind& kind, const store::Row& row, int stkType,
                           const std::string& warehouseId) {
  Document doc;
  doc.companyId = call.member->companyId;
  doc.stkType = stkType;
  doc.originKind = kind.type;
  doc.warehouseId = warehouseId;
  // The document is dated at execution time, not at the sheet's date, and carries the sheet number
  // as its remark.
  doc.ordersDate = call.services.clock.nowMs();
  doc.state = 1;
  doc.remark = row.text("orders_no");
  doc.createUid = call.userId();
  doc.createUname = call.member->memberName;
  doc.rights = company::WarehouseRights::of(*call.member);
  // These fields link the document back to the sheet, which is how stockOrdersIds finds it.
  doc.relOrdersType = kind.type;
  doc.relOrdersId = row.text("_id");
  doc.relOrdersNo = row.text("orders_no");
  return doc;
}

void postIfAny(Call& call, const Document& doc) {
  // A document left with no lines is not posted.
  if (!doc.lines.empty()) post(call.conn, doc, call.services.clock.nowMs());
}

void registerSheet(actions::ActionTable& table, const Kind& kind, actions::Handler saveHandler,
                   std::function<void(Call&, const store::Row&)> execute) {
  using actions::Tx;
  const std::string at = "stock/" + kind.type + "/";
  // "approve-orders-all" and "delete-orders-all" are member rights, not catalogue codes: the
  // state actions are open to members and decide inside.
  auto member = actions::anyMember();
  // Wraps a handler that returns nothing into one that answers null.
  auto act = [](auto run) {
    return [run](Call& call) {
      run(call);
      return json(nullptr);
    };
  };
  // The read actions require a read code; row rights are checked inside.
  table.add(at + "listOrders", actions::anyOf(kind.readCodes), Tx::Read,
            [kind](Call& call) { return list(call, kind); });
  table.add(at + "getOrders", actions::anyOf(kind.readCodes), Tx::Read,
            [kind](Call& call) { return answer(call, kind, require(call, kind)); });
  // Creation is idempotent only when ordersId is empty, and it takes the kind's orders-number
  // counter.
  table.add(at + "saveOrders", actions::anyOf(kind.createCodes), Tx::Write,
            actions::idempotentCreate(std::move(saveHandler), actions::whenEmpty("ordersId")),
            {settings::ordersNoCounter(kind.type)});
  table.add(at + "approvedOrders", member, Tx::Write,
            act([kind](Call& call) { approve(call, kind); }));
  // Executing books stock documents; voiding an executed sheet unbooks them.
  const actions::Counters posting = {postingTurn()};
  table.add(at + "processOrders", member, Tx::Write, act([kind, execute](Call& call) {
              process(call, kind, [&](const store::Row& row) { execute(call, row); });
            }),
            posting);
  table.add(at + "completeOrders", member, Tx::Write,
            act([kind](Call& call) { complete(call, kind); }));
  table.add(at + "deleteOrders", member, Tx::Write,
            act([kind](Call& call) { voidSheet(call, kind); }), posting);
}

}  // namespace pelor::stock::sheets
