// goods/index/importGoods and exportGoods: spreadsheet rows in the layout of the goods
// template (a goods row, then sub-rows for its other units and options).
#include <xlsxwriter.h>

#include <algorithm>
#include <map>

#include "actions/params.h"
#include "actions/pictures.h"
#include "actions/xlsx_export.h"
#include "company/warehouse_rights.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "core/text.h"
#include "goods/goods_actions.h"
#include "goods/goods_schema.h"
#include "services/services.h"
#include "stock/warehouses.h"

namespace pelor::goods {
namespace {

using actions::Call;
using nlohmann::json;

// The import limit counts sheet rows, including sub-rows, not goods.
constexpr std::size_t kMaxImportRows = 1000;
// The export limit counts goods; the filter query reads one more than this to detect the overflow.
constexpr std::size_t kMaxExport = 20000;
// Sheet row numbers in messages are the array index plus this value, so the first data row is
// reported as row 3.
constexpr int kFirstDataRow = 3;  // row 1 holds the notes, row 2 the titles

struct RowError {
  std::size_t row;
  std::string message;
};

std::string cell(const json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return "";
  if (it->is_string()) return text::trim(it->get<std::string>());
  if (it->is_number()) return it->dump();
  throw err::badParam(std::string("格式错误：") + key);
}

// Yuan as written in the sheet → fen for the record (one decimal kept).
json yuanToFen(const json& row, const char* key, const char* label) {
  // An empty cell means 0. The text is parsed with three decimals, so "12.5" yuan becomes 12500
  // tenths of a fen; that is then given in fen, 1250.
  auto v = cell(row, key);
  if (v.empty()) return 0;
  auto tenths = money::parseScaled(v, 3);
  if (!tenths) throw err::badParam(std::string(label) + "格式错误");
  if (*tenths < 0) throw err::badParam(std::string(label) + "不能为负数");
  return money::storedToFen(*tenths);
}

struct UnitCell {
  std::string name;
  std::string scale;  // "" for a base unit
  std::string base;
};

// "瓶" or "箱(=12瓶)" / "箱（=12瓶）".
UnitCell parseUnit(std::string raw) {
  // Full-width brackets are rewritten to ASCII ones first, so both spellings parse the same way.
  for (auto [from, to] : {std::pair{"（", "("}, std::pair{"）", ")"}}) {
    for (auto at = raw.find(from); at != std::string::npos; at = raw.find(from))
      raw.replace(at, std::string(from).size(), to);
  }
  auto open = raw.find("(=");
  // Text with no "(=" is a base unit and has no scale and no base.
  if (open == std::string::npos) return {text::trim(raw), "", ""};
  auto close = raw.rfind(')');
  if (close == std::string::npos || close < open) throw err::badParam("单位格式错误：" + raw);
  // The scale is the run of digits, dots and minus signs right after "(="; the rest up to the last
  // ")" is the base unit name. "箱(=12瓶)" gives name 箱, scale "12" and base 瓶.
  auto inner = raw.substr(open + 2, close - open - 2);
  std::size_t digits = 0;
  while (digits < inner.size() && (std::isdigit(static_cast<unsigned char>(inner[digits])) ||
                                   inner[digits] == '.' || inner[digits] == '-'))
    ++digits;
  if (digits == 0) throw err::badParam("单位换算数量格式错误：" + raw);
  auto scale = inner.substr(0, digits);
  if (!money::parseScaled(scale, 3)) throw err::badParam("单位换算数量格式错误：" + raw);
  // A minus sign is let through the scan so that a negative scale is refused here with its own
  // message, together with zero.
  if (*money::parseScaled(scale, 3) <= 0) throw err::badParam("换算数量不得小于等于0：" + raw);
  return {text::trim(raw.substr(0, open)), scale, text::trim(inner.substr(digits))};
}

int64_t stateOf(const json& row) {
  // A JSON integer 0 or 1 is taken as it is; any other value is read as text.
  auto it = row.find("state");
  if (it != row.end() && it->is_number_integer() &&
      (it->get<int64_t>() == 0 || it->get<int64_t>() == 1))
    return it->get<int64_t>();
  auto v = cell(row, "state");
  if (v.empty() || v == "启用" || v == "1") return 1;
  if (v == "停用" || v == "0") return 0;
  throw err::badParam("状态不符合规则");
}

std::string findOrCreate(Call& call, const std::string& table, const std::string& name) {
  // An empty name means the column was left blank: no lookup and no row, so the caller gets "".
  if (name.empty()) return "";
  // Categories are matched only at the top level (pid = ''); brands are matched by name alone.
  auto row = call.conn.queryOne("SELECT _id FROM " + table + " WHERE company_id = ? AND name = ?" +
                                    (table == "goods_category" ? " AND pid = ''" : ""),
                                {call.member->companyId, name});
  if (row) return row->text("_id");
  if (text::utf8Length(name) > 10) throw err::badParam("名称最多10个字符：" + name);
  auto now = call.services.clock.nowMs();
  auto id = newId(now);
  // The row is inserted at once with execute, so later goods of the same sheet that name it find
  // it instead of creating it again.
  call.conn.execute("INSERT INTO " + table +
                        " (_id, company_id, name, sort, state, doc, create_time, update_time) "
                        "VALUES (?, ?, ?, 0, 1, '{\"remark\":\"\"}', ?, ?)",
                    {id, call.member->companyId, name, now, now});
  return id;
}

// One goods of the sheet: its first row and the sub-rows below it.
struct Group {
  std::size_t firstRow;
  std::vector<std::pair<std::size_t, json>> rows;
};

// The goods record the group describes, in the shape the goods form sends.
json recordOf(Call& call, const Group& group, const std::string& warehouseId) {
  // The head row must name the base unit, with no "(=...)" part; sub-rows may name that unit again
  // or an auxiliary unit converted to it.
  const auto& head = group.rows.front().second;
  auto base = parseUnit(cell(head, "unit"));
  if (base.name.empty()) throw err::badParam("单位必填");
  if (!base.scale.empty()) throw err::badParam("多单位时基础单位必须写在第一行");
  json units = json::array({{{"unit", base.name}, {"scale", 1}}});
  std::vector<std::string> specValues;
  json skus = json::array();
  std::map<std::string, int64_t> stockBySpec;  // thousandths of the base unit
  std::map<std::string, json> costBySpec;
  // Errors inside the loop are given the row number below, so each message points at its own sheet
  // row.
  for (const auto& [rowNo, row] : group.rows) {
    try {
      auto unit = parseUnit(cell(row, "unit"));
      if (unit.name.empty()) throw err::badParam("单位必填");
      // Scale is in thousandths of the base unit; 1000 stands for the base unit itself.
      int64_t scale = 1000;
      if (!unit.scale.empty()) {
        if (unit.base != base.name) throw err::badParam("换算单位必须是基本单位" + base.name);
        scale = *money::parseScaled(unit.scale, 3);
        bool known = false;
        // An auxiliary unit is added to the unit list once, the first time it appears, with its
        // scale as written.
        for (const auto& u : units) known = known || u["unit"] == unit.name;
        if (!known) units.push_back({{"unit", unit.name}, {"scale", json::parse(unit.scale)}});
      } else if (unit.name != base.name) {
        throw err::badParam("辅助单位请写为「单位名(=换算数量" + base.name + ")」");
      }
      auto spec = cell(row, "spec");
      // Distinct spec values are kept in first-seen order; they become the spec list, or the
      // single spec.
      if (std::find(specValues.begin(), specValues.end(), spec) == specValues.end())
        specValues.push_back(spec);
      json sku = {{"unit", unit.name},
                  {"skus", json::array({spec})},
                  {"price", yuanToFen(row, "price", "批发价")},
                  {"market_price", yuanToFen(row, "market_price", "零售价")},
                  {"bid_price", yuanToFen(row, "bid_price", "进货价")},
                  {"code", cell(row, "barcode")}};
      auto qtyText = cell(row, "init_stock_num");
      if (!qtyText.empty()) {
        auto qty = money::parseScaled(qtyText, 3);
        if (!qty || *qty < 0) throw err::badParam("库存数量格式错误");
        // Quantities are summed per spec in thousandths of the base unit: 2 cases of 12 is 2000 ×
        // 12000 / 1000 = 24000, which is 24 base units.
        stockBySpec[spec] += money::mulDiv(*qty, scale, 1000);
      }
      // The cost of a spec's stock is the purchase price on its base-unit row; a spec with no such
      // row is costed 0 below.
      if (unit.scale.empty()) costBySpec[spec] = sku["bid_price"];
      skus.push_back(std::move(sku));
    } catch (const BizError& e) {
      std::string message = e.what();
      // A message that already starts with a row number is passed on unchanged.
      throw err::badParam(
          message.rfind("第", 0) == 0 ? message : "第" + std::to_string(rowNo) + "行：" + message);
    }
  }
  // The sheet has a single spec column, so a goods with more than one distinct value becomes one
  // attribute whose values are those, and every row must then fill it in.
  bool multiSpec = specValues.size() > 1;
  if (multiSpec)
    for (const auto& v : specValues)
      if (v.empty()) throw err::badParam("多规格商品每行都要填写规格型号");
  // A goods with one spec has no combinations, so its rows carry no option values.
  for (auto& sku : skus)
    if (!multiSpec) sku.erase("skus");

  json stock = json::array();
  // Only positive quantities become stock rows, all in the company's default warehouse.
  for (const auto& [spec, qty] : stockBySpec)
    if (qty > 0)
      stock.push_back({{"warehouse_id", warehouseId},
                       {"name", multiSpec ? spec : ""},
                       {"stock_num", money::storedToQty(qty)},
                       {"cost_price", costBySpec.count(spec) ? costBySpec[spec] : json(0)}});
  json record = {
      {"name", cell(head, "name")}, {"code", cell(head, "code")},     {"unit", base.name},
      {"unit_list", units},         {"remark", cell(head, "remark")}, {"state", stateOf(head)},
      {"sku_datas", skus},          {"sku_diff_price", multiSpec},    {"stock_datas", stock}};
  if (multiSpec)
    record["spec_list"] = json::array({{{"name", "规格"}, {"code", ""}, {"values", specValues}}});
  else
    record["spec"] = specValues.front();
  // Category and brand rows are created during checking, inside the caller's transaction, so a
  // failed sheet rolls them back as well.
  auto category = findOrCreate(call, "goods_category", cell(head, "cate_name"));
  if (!category.empty()) record["cids"] = json::array({category});
  auto brandName = cell(head, "brand_name");
  record["brand_id"] = findOrCreate(call, "goods_brand", brandName);
  record["brand_name"] = brandName;
  return record;
}

std::vector<Group> groupRows(const json& rows, std::vector<RowError>& errors) {
  std::vector<Group> groups;
  // A row with a name starts a new goods; a nameless row belongs to the goods above it, and a
  // nameless row before any goods is an error.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::size_t rowNo = i + kFirstDataRow;
    const auto& row = rows[i];
    // A row that is not an object is reported and skipped, and it does not end the current group.
    if (!row.is_object()) {
      errors.push_back({rowNo, "格式错误"});
      continue;
    }
    try {
      if (!cell(row, "name").empty())
        groups.push_back({rowNo, {}});
      else if (groups.empty())
        throw err::badParam("商品名称必填");
    } catch (const BizError& e) {
      errors.push_back({rowNo, e.what()});
      continue;
    }
    groups.back().rows.emplace_back(rowNo, row);
  }
  return groups;
}

std::string describe(const std::vector<RowError>& errors) {
  // The message says that nothing was imported, and lists one line per error in the order
  // collected.
  std::string out = "导入数据有误，未导入任何商品：";
  for (const auto& e : errors) {
    auto message = e.message;
    // Messages that already name their row keep it.
    out += "\n" + (message.rfind("第", 0) == 0 ? message
                                               : "第" + std::to_string(e.row) + "行：" + message);
  }
  return out;
}

}  // namespace

// Every row is checked first and every fault is reported with its sheet row; a sheet with
// any fault writes nothing (the caller's transaction rolls back).
json importGoods(Call& call) {
  // Checks run in this order: the row count, the grouping errors, then each goods, so one response
  // reports every fault it found.
  auto rows = actions::listField(call.data, "data");
  if (rows.empty()) throw err::badParam("没有可导入的数据");
  if (rows.size() > kMaxImportRows) throw err::badParam("每次最多导入1000行");
  std::vector<RowError> errors;
  auto groups = groupRows(rows, errors);
  auto warehouseId = stock::defaultWarehouseId(call.conn, call.member->companyId).value_or("");
  // Maps each code in the sheet to the first row that used it, so a repeat names that row.
  std::map<std::string, std::size_t> codes;
  int64_t imported = 0;
  for (const auto& group : groups) {
    try {
      auto record = recordOf(call, group, warehouseId);
      auto code = record["code"].get<std::string>();
      // An empty code is not checked here; writeDraft issues one on save.
      if (!code.empty() && !codes.emplace(code, group.firstRow).second)
        throw err::badParam("商品编号与第" + std::to_string(codes[code]) + "行重复：" + code);
      if (!code.empty() && liveGoodsByCode(call.conn, call.member->companyId, code))
        throw err::badParam("商品编号已存在：" + code);
      auto input =
          readGoods(record, [&](const std::string& a) { return actions::ownPicture(call, a); });
      // Saving stops at the first error, but later groups are still checked so their faults are
      // reported too.
      if (errors.empty()) saveChecked(call, "", std::move(input));
      ++imported;
    } catch (const BizError& e) {
      errors.push_back({group.firstRow, e.what()});
    }
  }
  // Any error throws, so the caller's transaction drops the goods saved before it.
  if (!errors.empty()) throw err::badParam(describe(errors));
  // The search index is merged once after the whole batch, and only when goods were written.
  if (imported > 0) store::sql::mergeSearchIndex(call.conn, kGoodsSearch);
  return {{"count", imported}};
}

namespace {

// These 13 titles fix the column positions used by writeGoodsRows and read by the import.
const char* const kTitles[] = {"商品编号", "商品名称", "规格型号", "单位",     "批发价",
                               "零售价",   "进货价",   "条码",     "库存数量", "分类",
                               "品牌",     "备注",     "状态"};

struct Sheet {
  lxw_worksheet* ws;
  // Data starts at zero-based row 2, the sheet's third row, after the notes and titles; this
  // matches kFirstDataRow.
  lxw_row_t row = 2;
  // Empty text and non-numeric values leave the cell blank, so a hidden or missing price stays
  // empty.
  void text(int col, const std::string& value) {
    if (!value.empty()) worksheet_write_string(ws, row, col, value.c_str(), nullptr);
  }
  void number(int col, const json& value) {
    if (value.is_number()) worksheet_write_number(ws, row, col, value.get<double>(), nullptr);
  }
};

// A price the member may not see stays empty.
json fenToYuan(const json& fen) {
  // A null price stays null, and a price that cannot be converted also gives null; otherwise the
  // value is given in yuan with up to three decimals.
  auto tenths = fen.is_null() ? std::nullopt : money::fenToStored(fen);
  return tenths ? money::toJson(*tenths, 3) : json();
}

// A unit without price rows of its own costs its base prices × its scale.
json scaledRow(const json& base, const json& unit) {
  // The copy keeps the base row's spec name and sku_id but drops its barcode. With base price 300
  // fen, stored 3000, and scale 12, the price is 3000 × 12000 / 1000 = 36000, which is 3600 fen.
  json row = base;
  row["unit"] = unit["unit"];
  row["code"] = "";
  auto scale = money::qtyToStored(unit.value("scale", json(1)));
  for (const char* key : {"price", "market_price", "bid_price"}) {
    auto tenths = row[key].is_null() ? std::nullopt : money::fenToStored(row[key]);
    // A null price or a scale that cannot be converted leaves that price empty.
    row[key] = tenths && scale ? money::storedToFen(money::mulDiv(*tenths, *scale, 1000)) : json();
  }
  return row;
}

// The goods' price rows, and for each auxiliary unit priced from the base unit one row per
// base row, so an import of the sheet keeps that unit.
std::vector<json> sheetRows(const json& g) {
  // Every stored price row is exported; the derived rows below are added after them.
  std::vector<json> rows(g["sku_datas"].begin(), g["sku_datas"].end());
  auto rowsOfUnit = [&](const json& unit) {
    return std::count_if(rows.begin(), rows.end(),
                         [&](const json& r) { return r["unit"] == unit; });
  };
  for (const auto& u : g.value("unit_list", json::array())) {
    // The base unit, and any unit that has price rows of its own, is skipped.
    if (u["unit"] == g["unit"] || rowsOfUnit(u["unit"]) > 0) continue;
    for (const auto& sku : g["sku_datas"])
      if (sku["unit"] == g["unit"]) rows.push_back(scaledRow(sku, u));
  }
  return rows;
}

void writeGoodsRows(Sheet& sheet, const json& g, const std::map<std::string, json>& stock) {
  std::map<std::string, std::string> unitText;
  // The unit column shows the unit's name followed by its description, so auxiliary units are
  // written in the form parseUnit reads.
  for (const auto& u : g["unit_list"])
    unitText[u["unit"]] = u["unit"].get<std::string>() + u.value("desc", "");
  bool first = true;
  for (const auto& sku : sheetRows(g)) {
    // Only the goods' first sheet row carries the code and name; their absence on the rows below
    // is what makes the import group those rows under it.
    if (first) {
      sheet.text(0, g["code"]);
      sheet.text(1, g["name"]);
      json names = g.value("cid_names", json::array());
      // The last category name is written; the import looks it up, or creates it, as a top-level
      // category.
      sheet.text(9, names.empty() ? "" : names.back().get<std::string>());
      sheet.text(10, g.value("brand_name", ""));
      sheet.text(11, g.value("remark", ""));
      sheet.text(12, g["state"] == 1 ? "启用" : "停用");
    }
    auto name = sku.value("name", "");
    // A row with no option name falls back to the goods' single spec.
    sheet.text(2, name.empty() ? g.value("spec", "") : name);
    sheet.text(
        3, unitText.count(sku["unit"]) ? unitText[sku["unit"]] : sku["unit"].get<std::string>());
    sheet.number(4, fenToYuan(sku["price"]));
    sheet.number(5, fenToYuan(sku["market_price"]));
    sheet.number(6, fenToYuan(sku["bid_price"]));
    sheet.text(7, sku.value("code", ""));
    // Stock is keyed by goods id and sku id, and written only on base-unit rows, so a re-import
    // does not count it twice.
    auto key = g["_id"].get<std::string>() + "|" + sku.value("sku_id", "");
    if (sku["unit"] == g["unit"] && stock.count(key)) sheet.number(8, stock.at(key));
    first = false;
    ++sheet.row;
  }
}

}  // namespace

// Writes the chosen goods (`ids`, else every goods the list's filter finds) as a workbook in the
// template's layout, so an export can be imported again, and answers where to fetch it.
json exportGoods(Call& call) {
  const auto& company = call.member->companyId;
  std::vector<std::string> ids;
  // Listed ids are taken as given, in their order; without them the goods list's filter chooses,
  // ordered by creation time.
  auto chosen = actions::listField(call.data, "ids");
  if (!chosen.empty()) {
    for (const auto& id : chosen) {
      if (!id.is_string()) throw err::badParam("参数格式错误: ids");
      ids.push_back(id.get<std::string>());
    }
  } else {
    auto filter = goodsFilter(call);
    for (const auto& r : call.conn.query("SELECT g._id FROM " + filter.from + filter.where +
                                             " ORDER BY g.create_time, g._id LIMIT " +
                                             std::to_string(kMaxExport + 1),
                                         filter.params))
      ids.push_back(r.text("_id"));
  }
  // The filter reads kMaxExport + 1 ids, so a result over the limit is refused rather than cut
  // short.
  if (ids.size() > kMaxExport) throw err::badParam("导出商品过多，请分批导出");
  auto rights = company::WarehouseRights::of(*call.member);
  auto permitted = rights.filter("warehouse_id");
  store::Params stockParams{company};
  stockParams.insert(stockParams.end(), permitted.params.begin(), permitted.params.end());
  // Stock is summed per goods and sku over the warehouses the member may see, for the whole
  // company in a single query.
  std::map<std::string, json> stock;
  for (const auto& r : call.conn.query("SELECT goods_id, sku_id, SUM(remain_count) AS remain FROM "
                                       "stock WHERE company_id = ?" +
                                           permitted.sql + " GROUP BY goods_id, sku_id",
                                       stockParams))
    stock[r.text("goods_id") + "|" + r.text("sku_id")] = money::storedToQty(r.integer("remain"));

  actions::XlsxExport file;
  Sheet sheet{workbook_add_worksheet(file.workbook(), "商品数据")};
  worksheet_write_string(sheet.ws, 0, 0, "商品数据", nullptr);
  for (int c = 0; c < 13; ++c) worksheet_write_string(sheet.ws, 1, c, kTitles[c], nullptr);
  // Goods are read 200 at a time; readGoods gets an empty file base and no warehouse, so stock_num
  // covers every permitted warehouse.
  for (std::size_t from = 0; from < ids.size(); from += 200) {
    std::vector<std::string> batch(ids.begin() + from,
                                   ids.begin() + std::min(ids.size(), from + 200));
    for (auto& g : readGoods(call.conn, {company, "", "", rights}, batch)) {
      // stripPrices is applied to each goods before its rows are written.
      stripPrices(call, g);
      writeGoodsRows(sheet, g, stock);
    }
  }
  return file.finish(call, "goods", "商品数据.xlsx");
}

}  // namespace pelor::goods
