// store/index/importStore and exportStore: customer sheets in the template's layout. An import
// takes every good row and names each bad one by its sheet row; a bad row writes nothing.
#include <xlsxwriter.h>

#include "actions/params.h"
#include "actions/records.h"
#include "actions/xlsx_export.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"
#include "parties/customers.h"
#include "parties/parties_actions.h"
#include "parties/parties_schema.h"
#include "parties/party_groups.h"
#include "services/services.h"

namespace pelor::parties {
namespace {

using actions::Call;
using nlohmann::json;

// This is the one-based sheet row of data entry 0 and is used to name failing rows: entry i is
// reported as row i + 3.
constexpr int kFirstDataRow = 3;  // row 1 holds the notes, row 2 the titles
constexpr std::size_t kMaxRows = 1000;
const char* const kDefaultGroup = "默认分类";
// The index in this array is the stored sale grade, 0 to 3. Export writes these texts, and import
// accepts either a text or its digit.
const char* const kGrades[] = {"标准售价", "一级售价", "二级售价", "三级售价"};

// Reads one cell as text. A missing or null cell gives "", strings are trimmed, numbers are
// rendered as JSON (12 gives "12", 1.5 gives "1.5"), and any other kind refuses the row.
std::string cell(const json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return "";
  if (it->is_string()) return text::trim(it->get<std::string>());
  if (it->is_number()) return it->dump();
  throw err::badParam(std::string("格式错误：") + key);
}

// Length is counted in UTF-8 characters, not bytes, so a limit of 50 admits 50 CJK characters.
std::string limited(const json& row, const char* key, std::size_t max, const char* label) {
  auto value = cell(row, key);
  if (text::utf8Length(value) > max)
    throw err::badParam(std::string(label) + "不超过" + std::to_string(max) + "个字符");
  return value;
}

// 0–3 as the page maps the level texts; the texts themselves are accepted too.
int64_t gradeOf(const std::string& value) {
  if (value.empty()) return 0;
  for (int64_t i = 0; i < 4; ++i)
    if (value == kGrades[i] || value == std::to_string(i)) return i;
  throw err::badParam("售价等级不符合规则");
}

// A blank state imports as enabled (1).
int64_t stateOf(const std::string& value) {
  if (value.empty() || value == "1" || value == "启用") return 1;
  if (value == "0" || value == "停用") return 0;
  throw err::badParam("状态不符合规则");
}

std::vector<std::string> groupNamesOf(const std::string& value) {
  std::vector<std::string> names;
  std::size_t from = 0;
  for (;;) {
    auto to = value.find('\\', from);
    auto name = text::trim(value.substr(from, to == std::string::npos ? to : to - from));
    if (!name.empty()) {
      if (text::utf8Length(name) > 10) throw err::badParam("分类名称不超过10个字符");
      names.push_back(name);
    }
    if (to == std::string::npos) break;
    from = to + 1;
  }
  if (names.size() > 3) throw err::badParam("分类最多支持三级");
  if (names.empty()) names.push_back(kDefaultGroup);
  return names;
}

// Several live members may share a name; the earliest created is taken, then the lowest id.
std::string memberByName(Call& call, const std::string& name) {
  auto row = call.conn.queryOne(
      "SELECT _id FROM member WHERE company_id = ? AND name = ? AND deleted = 0 "
      "ORDER BY create_time, _id LIMIT 1",
      {call.member->companyId, name});
  if (!row) throw err::badParam("关联业务员不存在");
  return row->text("_id");
}

// One row: every check first, then the groups and the write.
void importRow(Call& call, const json& row) {
  if (!row.is_object()) throw err::badParam("格式错误");
  const auto& company = call.member->companyId;
  CustomerInput in;
  auto& form = in.form;
  form.name = checkedName(customerKind(), cell(row, "name"));
  form.code = limited(row, "code", 32, "客户编号");
  form.state = stateOf(cell(row, "state"));
  form.maxDebt = checkedLimit(row.value("max_debt_amount", json()));
  in.saleGrade = gradeOf(cell(row, "sale_grade"));
  auto groups = groupNamesOf(cell(row, "cate_names"));
  auto saleName = cell(row, "sale_name");
  // The named salesperson is looked up only for a caller with all rights. For anyone else ownerFor
  // ignores the wish, so an unknown name does not refuse the row.
  std::string wantedOwner =
      saleName.empty() || !call.member->allRights() ? "" : memberByName(call, saleName);

  std::string id, currentOwner;
  json doc = json::object();
  // A code matching a live customer turns the row into an update of that customer, under the same
  // change rights as a save. A blank code always creates a new customer.
  if (!form.code.empty()) {
    auto existing =
        call.conn.queryOne("SELECT * FROM store WHERE company_id = ? AND code = ? AND deleted = 0",
                           {company, form.code});
    if (existing) {
      id = existing->text("_id");
      currentOwner = existing->text("create_mid");
      checkMayChange(call, currentOwner);
      // Starting from the stored doc keeps the fields the sheet has no column for, while the four
      // columns below overwrite theirs. The discount rate is not in the sheet, so the stored rate
      // is kept.
      doc = actions::docOf(existing->text("doc"));
      in.discountRate = existing->integer("sale_discount_rate");
    }
  }
  doc["contact"] = limited(row, "contact", 50, "联系人");
  doc["telephone"] = checkedTelephone(cell(row, "telephone"));
  doc["address"] = limited(row, "address", 100, "联系地址");
  doc["remark"] = limited(row, "remark", 200, "备注");
  form.doc = std::move(doc);
  in.ownerMid = ownerFor(call, wantedOwner, currentOwner);
  form.code = liveCode(call.conn, customerKind(), company, form.code, id);
  auto now = call.services.clock.nowMs();
  in.catePath = ensureGroupPath(call.conn, company, "store", groups, now);
  writeCustomer(call.conn, company, id, in, now);
}

json fenToYuan(int64_t tenths) { return money::toJson(tenths, 3); }

}  // namespace

json importStore(Call& call) {
  auto rows = actions::listField(call.data, "data");
  if (rows.empty()) throw err::badParam("没有可导入的数据");
  if (rows.size() > kMaxRows) throw err::badParam("单次最多导入1000条客户");
  json errors = json::array();
  std::string message;
  int64_t imported = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto rowNo = static_cast<int64_t>(i + kFirstDataRow);
    // Only BizError is caught. A row refused by a check is reported and the loop moves on, while
    // any other exception ends the whole import.
    try {
      importRow(call, rows[i]);
      ++imported;
    } catch (const BizError& e) {
      errors.push_back({{"row", rowNo}, {"message", e.what()}});
      message += "\n第" + std::to_string(rowNo) + "行：" + e.what();
    }
  }
  // The summary prefix is added after the loop, so an import with no failures returns an empty
  // message.
  if (!errors.empty()) message = "以下数据未导入：" + message;
  // The search index is merged once per import and skipped when no row was imported.
  if (imported > 0) store::sql::mergeSearchIndex(call.conn, kStoreSearch);
  return {{"count", imported}, {"errors", errors}, {"message", message}};
}

// The chosen customers (`ids`, else the list's filter) as a sheet that imports again.
json exportStore(Call& call) {
  auto f = customerFilter(call);
  // Fetching one row past the 20000 cap detects an oversized export without a separate count
  // query.
  auto rows = call.conn.query(
      "SELECT p.*" + f.from("store") + " ORDER BY p.create_time, p._id LIMIT 20001", f.params);
  if (rows.size() > 20000) throw err::badParam("导出客户过多，请分批导出");
  auto records = readCustomers(call, rows, nullptr);

  actions::XlsxExport file;
  // The layout mirrors the import: a title in row 0, column titles in row 1, and data from row 2.
  // These rows are zero-based here and match kFirstDataRow = 3 in one-based sheet numbering.
  lxw_worksheet* ws = workbook_add_worksheet(file.workbook(), "客户数据");
  worksheet_write_string(ws, 0, 0, "客户数据", nullptr);
  const char* titles[] = {"客户编号", "客户名称", "联系人",     "联系电话", "联系地址", "分类",
                          "售价等级", "信用额度", "关联业务员", "备注",     "状态"};
  for (int c = 0; c < 11; ++c) worksheet_write_string(ws, 1, c, titles[c], nullptr);
  lxw_row_t at = 2;
  for (const auto& r : records) {
    std::string groups;
    // Group names are joined with a backslash so groupNamesOf splits them back on import.
    for (const auto& name : r["cate_names"])
      groups += (groups.empty() ? "" : "\\") + name.get<std::string>();
    auto grade = r["sale_grade"].get<int64_t>();
    // There are eleven texts, in the same order as the titles. A grade outside 0 to 3 is written
    // as a separate custom label instead of one of kGrades.
    const std::string texts[] = {r["code"],
                                 r["name"],
                                 r.value("contact", ""),
                                 r.value("telephone", ""),
                                 r.value("address", ""),
                                 groups,
                                 grade >= 0 && grade < 4 ? kGrades[grade] : "自定义",
                                 "",
                                 r.value("create_uname", ""),
                                 r.value("remark", ""),
                                 r["state"] == 1 ? "启用" : "停用"};
    // Column 7 is the credit limit, which is written below as a number rather than as text.
    for (int c = 0; c < 11; ++c)
      if (c != 7) worksheet_write_string(ws, at, c, texts[c].c_str(), nullptr);
    // A limit that money::fenToStored cannot read exports as 0.
    auto limit = money::fenToStored(r["max_debt_amount"]).value_or(0);
    worksheet_write_number(ws, at, 7, fenToYuan(limit).get<double>(), nullptr);
    ++at;
  }
  return file.finish(call, "store", "客户数据.xlsx");
}

}  // namespace pelor::parties
