// stock/goods/exportGoods: the overview's goods rows (the filters, or the ticked ids) as a
// spreadsheet, money in yuan and quantities as mixed-unit text.
#include "actions/params.h"
#include "actions/xlsx_export.h"
#include "core/errors.h"
#include "goods/goods_record.h"
#include "stock/stock_goods_actions.h"

namespace pelor::stock {

using nlohmann::json;

namespace {

// Caps both the ticked ids and the matched goods; above it the export is refused rather than cut
// short.
constexpr std::size_t kMaxRows = 20000;
// Header row, one title per column, written by the loop below; yuan fills columns 4 and 6 to 8,
// and the mixed-unit quantity text goes in column 5.
const char* const kTitles[] = {"商品名称",     "商品编号",     "规格/属性",
                               "单位",         "成本价(元)",   "库存数量",
                               "库存总额(元)", "预计销售(元)", "预计利润(元)"};

// Joins spec_list as name：values, with values split by "/" and specs by a space, so
// [{name:"颜色",values:["红","蓝"]}] gives "颜色：红/蓝". Entries that are not objects and values that are
// not strings are skipped, and with no entry the plain spec field is used.
std::string specText(const json& row) {
  std::string out;
  for (const auto& s : row.value("spec_list", json::array())) {
    if (!s.is_object()) continue;
    std::string values;
    for (const auto& v : s.value("values", json::array()))
      if (v.is_string()) values += (values.empty() ? "" : "/") + v.get<std::string>();
    out += (out.empty() ? "" : " ") + s.value("name", "") + "：" + values;
  }
  return out.empty() ? row.value("spec", "") : out;
}

// Writes the stored amount divided by 1000 as a number; a value that fenToStored rejects is
// written as 0.
void yuan(lxw_worksheet* ws, lxw_row_t r, lxw_col_t c, const json& row, const char* key) {
  if (!row.contains(key)) return;  // a figure the member may not see stays empty
  auto tenths = money::fenToStored(row[key]).value_or(0);
  worksheet_write_number(ws, r, c, static_cast<double>(tenths) / 1000.0, nullptr);
}

}  // namespace

// Ticked ids narrow the filter rather than replace it, so a ticked goods outside the filter is not
// exported. Ids are read once, then figures and records are fetched in slices of 200 so each query
// stays bounded; r counts sheet rows, row 0 holding the titles.
json exportGoods(actions::Call& call) {
  auto filter = filterOf(call, true);
  auto chosen = actions::listField(call.data, "ids");
  if (!chosen.empty()) {
    if (chosen.size() > kMaxRows) throw err::badParam("导出商品过多，请分批导出");
    filter.where += " AND g._id IN (" + placeholders(chosen.size()) + ")";
    for (const auto& id : chosen) {
      if (!id.is_string()) throw err::badParam("参数格式错误: ids");
      filter.params.push_back(id.get<std::string>());
    }
  }
  std::vector<std::string> ids;
  for (const auto& r : call.conn.query("SELECT g._id FROM " + filter.from + filter.where +
                                           " ORDER BY g.create_time DESC, g._id DESC",
                                       filter.params))
    ids.push_back(r.text("_id"));
  if (ids.size() > kMaxRows) throw err::badParam("导出商品过多，请分批导出");
  Scope scope{call.member->companyId, actions::textField(call.data, "warehouseId"),
              company::WarehouseRights::of(*call.member)};
  // A named warehouse must be within the member's rights.
  if (!scope.warehouseId.empty()) scope.rights.require(scope.warehouseId);

  actions::XlsxExport file;
  auto* ws = workbook_add_worksheet(file.workbook(), "库存数据");
  for (lxw_col_t c = 0; c < std::size(kTitles); ++c)
    worksheet_write_string(ws, 0, c, kTitles[c], nullptr);
  lxw_row_t r = 1;
  for (std::size_t from = 0; from < ids.size(); from += 200) {
    std::vector<std::string> batch(ids.begin() + from,
                                   ids.begin() + std::min(ids.size(), from + 200));
    auto figures = figuresOf(call.conn, scope, batch, false);
    for (const auto& goods : goodsRecords(call, batch)) {
      auto row = stockRow(goods, figures[goods.value("_id", "")]);
      // Removes the cost figures the member may not see, and yuan then leaves their cells blank.
      stripCosts(call, row);
      worksheet_write_string(ws, r, 0, row.value("name", "").c_str(), nullptr);
      worksheet_write_string(ws, r, 1, row.value("code", "").c_str(), nullptr);
      worksheet_write_string(ws, r, 2, specText(row).c_str(), nullptr);
      worksheet_write_string(ws, r, 3, row.value("unit", "").c_str(), nullptr);
      yuan(ws, r, 4, row, "cost_price");
      auto qty = money::qtyToStored(row["stock_num"]).value_or(0);
      worksheet_write_string(
          ws, r, 5,
          mixedUnitText(qty, row.value("unit_list", json::array()), row.value("unit", "")).c_str(),
          nullptr);
      yuan(ws, r, 6, row, "cost_amount");
      yuan(ws, r, 7, row, "sales_amount");
      yuan(ws, r, 8, row, "profit_amount");
      ++r;
    }
  }
  return file.finish(call, "stock", "库存数据.xlsx");
}

}  // namespace pelor::stock
