// stock/transfer/*: transfers between two warehouses. Executing one books a stock-out (−4)
// from the source and a stock-in (4) into the target, both valued at the source's cost;
// traced goods leave by their oldest batches and serials and arrive under the same numbers.
#include "actions/params.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"
#include "services/services.h"
#include "stock/sheets.h"
#include "stock/stock_actions.h"

namespace pelor::stock {
namespace {

using actions::Call;
using nlohmann::json;

// A function-local static, built once on first use. It tells the shared sheet code the table, the
// "DB" number prefix, the right codes for reading, creating, approving and deleting, and which
// columns hold money, quantities, text and warehouses.
const sheets::Kind& kind() {
  static const sheets::Kind k{
      .type = "transfer",
      .table = "transfer_orders",
      .prefix = "DB",
      .readCodes = {"stock-transfer", "stock-transfer-query", "stock-transfer-create",
                    "transfer-orders-create"},
      .createCodes = {"stock-transfer-create", "transfer-orders-create"},
      .approveCodes = {"stock-transfer-approve", "transfer-orders-approve", "approve-orders-all"},
      .deleteCodes = {"stock-transfer-delete", "transfer-orders-delete", "approve-orders-all",
                      "delete-orders-all"},
      .moneyColumns = {"orders_total_money"},
      .qtyColumns = {"orders_goods_count"},
      .textColumns = {"out_warehouse_id", "out_warehouse_name", "into_warehouse_id",
                      "into_warehouse_name"},
      .warehouseColumns = {"out_warehouse_id", "into_warehouse_id"}};
  return k;
}

std::string remarkOf(const json& data) {
  // The remark is trimmed, then limited to 600 characters counted in UTF-8 characters, not bytes.
  auto remark = text::trim(actions::textField(data, "remark", actions::Text::Lines, "备注"));
  if (text::utf8Length(remark) > 600) throw err::refused("备注最多600个字符");
  return remark;
}

json save(Call& call) {
  auto data = call.data.value("data", json());
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  auto out = actions::textField(data, "out_warehouse_id");
  auto into = actions::textField(data, "into_warehouse_id");
  if (out.empty()) throw err::refused("请选择调出仓库");
  if (into.empty()) throw err::refused("请选择调入仓库");
  // A transfer needs two different warehouses, and each must exist, checked below with its own
  // message.
  if (out == into) throw err::refused("调入仓库不能与调出仓库相同");
  auto outName = sheets::warehouseName(call, out, "调出仓库不存在");
  auto intoName = sheets::warehouseName(call, into, "调入仓库不存在");
  auto lines = sheets::readLines(
      call.conn, call.member->companyId, data, [](const json& in, sheets::Line& line, auto i) {
        // goods_cnt is converted to the stored quantity form. Unparsable input is a parameter
        // error, and zero or negative is refused with the line's label.
        auto qty = money::qtyToStored(in.value("goods_cnt", json()));
        if (!qty) throw err::badParam("参数格式错误: goods_cnt");
        if (*qty <= 0)
          throw err::refused(sheets::lineLabel(i, line.goodsName) + "调拨数量必须大于0");
        line.goodsCnt = *qty;
      });
  int64_t count = 0, total = 0;
  for (auto& line : lines) {
    // stockCnt records the book quantity in the source warehouse at save time.
    line.stockCnt = sheets::bookQty(call.conn, call.member->companyId, line, out);
    // The line total is goodsCnt × goodsPrice / 1000; for example, 2000 × 500 / 1000 = 1000. count
    // and total sum these over all lines.
    line.totalMoney = money::mulDiv(line.goodsCnt, line.goodsPrice, 1000);
    count += line.goodsCnt;
    total += line.totalMoney;
  }
  return sheets::save(
      call, kind(), actions::textField(call.data, "ordersId"),
      {{"orders_date", actions::dateField(data, "orders_date", call.services.clock.nowMs())},
       {"out_warehouse_id", out},
       {"out_warehouse_name", outName},
       {"into_warehouse_id", into},
       {"into_warehouse_name", intoName},
       {"orders_goods_count", count},
       {"orders_total_money", total},
       {"remark", remarkOf(data)}},
      lines);
}

void execute(Call& call, const store::Row& row) {
  const auto& company = call.member->companyId;
  auto out = row.text("out_warehouse_id");
  auto into = row.text("into_warehouse_id");
  // Both documents are prepared before any posting: the stock-out (-4) from the source and the
  // stock-in (4) into the target.
  auto outDoc = sheets::executionDocument(call, kind(), row, -4, out);
  auto inDoc = sheets::executionDocument(call, kind(), row, 4, into);
  auto lines = sheets::loadLines(call.conn, company, row.text("_id"));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    auto move = sheets::moveLineOf(l, l.goodsUnit, l.unitScale, l.goodsCnt);
    move.price = l.goodsPrice;
    auto base = l.baseQty(l.goodsCnt);
    // Batches and serials for the base quantity are drawn oldest first from the source warehouse.
    if (l.batched()) move.batches = sheets::oldestBatches(call, l, out, base, i);
    if (l.serialised()) move.serials = sheets::oldestSerials(call, l, out, base, i);
    outDoc.lines.push_back(move);
  }
  // The stock-out is posted before any balance is read, so the costs read below are the source's
  // costs after the outflow.
  sheets::postIfAny(call, outDoc);
  // Outflows keep the cost, so the source's cost after the stock-out is the one it left at.
  for (auto move : outDoc.lines) {
    auto source = balanceOf(call.conn, company, move.goodsId, move.skuId, out);
    move.cost = source.cost;
    // Only the source batch's row id is dropped; its number and other fields travel to the target.
    for (auto& batch : move.batches) batch.bnId.clear();
    inDoc.lines.push_back(std::move(move));
  }
  sheets::postIfAny(call, inDoc);
}

}  // namespace

void registerTransferActions(actions::ActionTable& table) {
  sheets::registerSheet(table, kind(), save, execute);
}

}  // namespace pelor::stock
