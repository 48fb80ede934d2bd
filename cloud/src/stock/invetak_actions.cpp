// stock/invetak/*: stock-takings. A line holds the counted quantity beside the book quantity;
// executing books the differences against the book as it stands then (what was counted is
// the truth): overages as one 库存报溢 (1), shortages as one 报损出库 (−5), at current cost.
// It runs on its own locked warehouse and never unlocks it.
#include <set>

#include "actions/params.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"
#include "services/services.h"
#include "settings/numbering.h"
#include "stock/sheets.h"
#include "stock/stock_actions.h"

namespace pelor::stock {
namespace {

using actions::Call;
using nlohmann::json;

// Static description of the stock-taking sheet for the shared sheets code: its table, number
// prefix, the permission codes for each action, and which header columns hold money, quantities,
// text and the warehouse.
const sheets::Kind& invetakKind() {
  static const sheets::Kind k{
      .type = "invetak",
      .table = "invetak_orders",
      .prefix = "PD",
      .readCodes = {"stock-invetak", "stock-invetak-query", "stock-invetak-create",
                    "invetak-orders-create"},
      .createCodes = {"stock-invetak-create", "invetak-orders-create"},
      .approveCodes = {"stock-invetak-approve", "invetak-orders-approve", "approve-orders-all"},
      .deleteCodes = {"stock-invetak-delete", "invetak-orders-delete", "approve-orders-all",
                      "delete-orders-all"},
      .moneyColumns = {"overage_money", "shortage_money"},
      .qtyColumns = {"overage_count", "shortage_count"},
      .textColumns = {"warehouse_id", "warehouse_name"},
      .warehouseColumns = {"warehouse_id"}};
  return k;
}

// Header totals. Both counts are kept positive; a shortage line's count is added negated.
struct Totals {
  int64_t overageMoney = 0, shortageMoney = 0, overageCount = 0, shortageCount = 0;
};

// Each line against the book of `warehouseId` now: difference rounded to 2 decimals, its
// amount, and the header's overage and shortage totals.
Totals countAgainstBook(Call& call, std::vector<sheets::Line>& lines,
                        const std::string& warehouseId) {
  Totals t;
  for (auto& l : lines) {
    // stockCnt becomes the book quantity now and goodsCnt the counted-minus-book difference. The
    // amount is that difference times the line price divided by 1000, so a shortage line keeps a
    // negative goodsCnt and a negative totalMoney.
    l.stockCnt = sheets::bookQty(call.conn, call.member->companyId, l, warehouseId);
    l.goodsCnt = money::mulDiv(l.actualCnt - l.stockCnt, 1, 10) * 10;
    l.totalMoney = money::mulDiv(l.goodsCnt, l.goodsPrice, 1000);
    if (l.goodsCnt > 0) {
      t.overageCount += l.goodsCnt;
      t.overageMoney += l.totalMoney;
    } else if (l.goodsCnt < 0) {
      t.shortageCount -= l.goodsCnt;
      t.shortageMoney += l.totalMoney;
    }
  }
  return t;
}

sheets::Columns totalColumns(const Totals& t) {
  return {{"overage_money", t.overageMoney},
          {"shortage_money", t.shortageMoney},
          {"overage_count", t.overageCount},
          {"shortage_count", t.shortageCount}};
}

json saveInvetak(Call& call) {
  auto data = call.data.value("data", json());
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  auto warehouse = actions::textField(data, "warehouse_id");
  // A warehouse is required and must exist; its name is copied onto the header.
  if (warehouse.empty()) throw err::refused("请选择盘点仓库");
  auto name = sheets::warehouseName(call, warehouse, "盘点仓库不存在");
  auto remark = text::trim(actions::textField(data, "remark", actions::Text::Lines, "备注"));
  if (text::utf8Length(remark) > 600) throw err::refused("备注最多600个字符");
  auto lines = sheets::readLines(
      call.conn, call.member->companyId, data, [](const json& in, sheets::Line& line, auto i) {
        // actual_cnt must convert to a stored quantity and must not be negative; zero is allowed
        // and counts as nothing found.
        auto qty = money::qtyToStored(in.value("actual_cnt", json()));
        if (!qty) throw err::badParam("参数格式错误: actual_cnt");
        if (*qty < 0)
          throw err::refused(sheets::lineLabel(i, line.goodsName) + "实际数量不能小于0");
        line.actualCnt = *qty;
      });
  // The same goods counted on two lines would book its difference twice.
  std::set<std::pair<std::string, std::string>> seen;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!seen.insert({lines[i].goodsId, lines[i].skuId}).second)
      throw err::refused(sheets::lineLabel(i, lines[i].goodsName) + "商品重复盘点");
  sheets::Columns header = {
      {"orders_date", actions::dateField(data, "orders_date", call.services.clock.nowMs())},
      {"warehouse_id", warehouse},
      {"warehouse_name", name},
      {"remark", remark}};
  // Totals are figured against the book at save time and are figured again when the sheet is
  // executed.
  for (auto& c : totalColumns(countAgainstBook(call, lines, warehouse)))
    header.push_back(std::move(c));
  // ordersId is read from the top level of the request, while the header fields above come from
  // data.
  return sheets::save(call, invetakKind(), actions::textField(call.data, "ordersId"), header,
                      lines);
}

// Where an overage of a batch goods goes: its newest batch here, else a new "PD<day>" batch.
BatchEntry overageBatch(Call& call, const sheets::Line& line, const std::string& warehouseId,
                        int64_t qty) {
  // Takes the newest batch of this goods and sku in this warehouse by create_time, with ties
  // broken by _id, and copies its batch number and dates so the overage joins that batch.
  auto newest = call.conn.queryOne(
      "SELECT bn, prod_date, expire_date, period_num FROM batch WHERE company_id = ? AND "
      "goods_id = ? AND sku_id = ? AND warehouse_id = ? ORDER BY create_time DESC, _id DESC",
      {call.member->companyId, line.goodsId, line.skuId, warehouseId});
  auto now = call.services.clock.nowMs();
  // When no batch exists yet, the batch number is "PD" plus the company day, the production date
  // is now, and the expiry and period are 0.
  if (!newest) return {"", "PD" + settings::companyDay(now), now, 0, 0, qty};
  return {"",
          newest->text("bn"),
          newest->integer("prod_date"),
          newest->integer("expire_date"),
          newest->integer("period_num"),
          qty};
}

void executeInvetak(Call& call, const store::Row& row) {
  const auto& company = call.member->companyId;
  auto warehouse = row.text("warehouse_id");
  auto lines = sheets::loadLines(call.conn, company, row.text("_id"));
  // Book quantities are read again here, so stock that moved since the save is reflected in the
  // lines and totals written below.
  auto totals = countAgainstBook(call, lines, warehouse);
  // Two documents are built up and posted at the end: type 1 for overages and type −5 for
  // shortages. allowLocked lets them post into the warehouse the stock-taking holds locked.
  auto over = sheets::executionDocument(call, invetakKind(), row, 1, warehouse);
  auto shortage = sheets::executionDocument(call, invetakKind(), row, -5, warehouse);
  over.allowLocked = shortage.allowLocked = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    auto book = balanceOf(call.conn, company, l.goodsId, l.skuId, warehouse);
    // Booked in base units so the counted quantity is met exactly, whatever the line's unit.
    auto delta = l.baseQty(l.actualCnt) - book.remain;
    // Lines with no difference are skipped. A serialised goods with any difference refuses the
    // whole execution.
    if (delta == 0) continue;
    if (l.serialised())
      throw err::refused(sheets::lineLabel(i, l.goodsName) + "序列号商品盘点有差异，请先出入库");
    // The quantity moved is the absolute delta in base units. Where the stock record exists, its
    // current cost values the movement.
    auto move = sheets::moveLineOf(l, l.baseUnit, 1000, delta > 0 ? delta : -delta);
    if (book.exists) move.cost = book.cost;
    if (delta > 0) {
      if (l.batched()) move.batches = {overageBatch(call, l, warehouse, delta)};
      over.lines.push_back(std::move(move));
    } else {
      // Shortages of batch goods are drawn from the oldest batches.
      if (l.batched()) move.batches = sheets::oldestBatches(call, l, warehouse, -delta, i);
      shortage.lines.push_back(std::move(move));
    }
  }
  // Lines are written back with the recomputed book quantity, difference and amount.
  sheets::writeLines(call.conn, company, invetakKind(), row.text("_id"), lines,
                     call.services.clock.nowMs());
  store::Params params;
  std::string sets;
  // Builds "overage_money = ?, shortage_money = ?, …" from totalColumns with parameters in the
  // same order, then appends company and id for the WHERE clause.
  for (const auto& [column, value] : totalColumns(totals)) {
    sets += (sets.empty() ? "" : ", ") + column + " = ?";
    params.push_back(value);
  }
  params.insert(params.end(), {company, row.text("_id")});
  call.conn.execute("UPDATE invetak_orders SET " + sets + " WHERE company_id = ? AND _id = ?",
                    params);
  // Posting comes last, after the sheet's lines and totals are rewritten, with overages before
  // shortages.
  sheets::postIfAny(call, over);
  sheets::postIfAny(call, shortage);
}

}  // namespace

void registerInvetakActions(actions::ActionTable& table) {
  // The shared sheet machinery supplies the actions; this kind adds its own save and execute
  // handlers.
  sheets::registerSheet(table, invetakKind(), saveInvetak, executeInvetak);
}

}  // namespace pelor::stock
