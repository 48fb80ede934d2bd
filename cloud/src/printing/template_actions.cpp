// system/printer/* templates: the company's own print templates, which the print preview offers
// beside the built-in papers, and the shared template library. Without paging fields every
// template is answered (the printer store keeps them all); with `pageNo` one page as
// { data, total }. Admins save and delete templates (made in the designer); whoever prints may
// set a template's option values from the preview. A template is checked as data before it is
// stored (template_safety.h): it never carries script.
#include <algorithm>
#include <array>
#include <regex>

#include "actions/params.h"
#include "actions/records.h"
#include "catalog/catalog.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "printing/printing_actions.h"
#include "printing/record_list.h"
#include "printing/template_safety.h"
#include "services/services.h"

namespace pelor::printing {
namespace {

using actions::Call;
using nlohmann::json;

// The document kinds a template may be offered for; readTemplateForm refuses any other orders_type
// entry.
constexpr std::array<std::string_view, 6> kOrdersTypes = {
    "sales", "sales-refund", "purchase", "purchase-refund", "receipt", "payment"};
// A template's type must be one of these; an empty one is stored as standard.
constexpr std::array<std::string_view, 5> kTemplateTypes = {"standard", "ticket", "tag", "paster",
                                                            "other"};
// Caps the dumped doc (remark, data, options) at 524,288 bytes, both on save and on an options
// update.
constexpr std::size_t kMaxTemplateBytes = 512 * 1024;
// A template needs 1 to 20 panels, and its options may declare at most 50 views.
constexpr std::size_t kMaxPanels = 20;
constexpr std::size_t kMaxViews = 50;
const char* kTemplateColumns =
    "_id, name, orders_type, state, type, size_type, industry, doc, create_time";

// Linear search of a fixed list, used for template types and orders types.
template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

json templateJson(const store::Row& r) {
  auto doc = actions::docOf(r.text("doc"));
  // A doc value is answered only when its JSON type matches the fallback's, e.g. a numeric remark
  // is answered as "" and a data array as {}.
  auto field = [&](const char* key, json fallback) {
    auto value = doc.find(key);
    return value != doc.end() && value->type() == fallback.type() ? *value : fallback;
  };
  // orders_type is parsed without exceptions; unparsable or non-array text is answered as an empty
  // array.
  auto types = json::parse(r.text("orders_type"), nullptr, false);
  return {{"_id", r.text("_id")},
          {"name", r.text("name")},
          {"remark", field("remark", "")},
          {"orders_type", types.is_array() ? types : json::array()},
          {"state", r.integer("state")},
          {"type", r.text("type")},
          {"size_type", r.text("size_type")},
          {"industry", r.text("industry")},
          {"data", field("data", json::object())},
          {"options", field("options", json::object())},
          {"create_time", r.integer("create_time")}};
}

// A template's kind (TEMPLATE_TYPES), "" for none.
std::string kindField(const json& data, const char* key) {
  auto kind = actions::textField(data, key);
  // An absent or empty kind passes as ""; any other value must be listed in kTemplateTypes.
  if (!kind.empty() && !among(kTemplateTypes, kind)) throw err::badParam("模板类型不存在");
  return kind;
}

// A template's paper (TEMPLATE_SIZE_TYPES, or the built-in paper it was made from, such as "a4",
// "a4xl" or "x58mm"), which the preview takes for a style class; "" for none.
std::string paperField(const json& data, const char* key) {
  auto paper = actions::textField(data, key);
  // A lowercase letter then 1 to 19 lowercase letters or digits: a4 and x58mm pass, A4 is refused.
  static const std::regex kPaper("[a-z][a-z0-9]{1,19}");
  if (!paper.empty() && !std::regex_match(paper, kPaper)) throw err::badParam("纸张尺寸不存在");
  return paper;
}

// A template's industry (INDUSTRY_TYPES), kept as text; "" for none.
std::string industryField(const json& data, const char* key) {
  auto industry =
      actions::enumField(data, key, 0, catalog::enum_values("INDUSTRY_TYPES"), "行业类型不存在");
  // The value 0, the default passed to enumField, is kept as ""; any other is stored as its
  // decimal text, e.g. 3 as "3".
  return industry ? std::to_string(industry) : "";
}

json listTemplate(Call& call) {
  auto from = actions::textField(call.data, "from");
  // from is empty, custom or library; anything but library lists the company's own templates with
  // no filters.
  if (!from.empty() && from != "custom" && from != "library")
    throw err::badParam("参数格式错误: from");
  RecordList list{"print_template", kTemplateColumns, "", {}, templateJson};
  // The library is the shared catalogue, kept under no company.
  if (from == "library") {
    list.shared = true;
    // All three filters are read and checked before any is applied, so one bad filter refuses the
    // whole list; empty ones add nothing, e.g. only type ticket adds " AND type = ?".
    for (const auto& [column, value] : {std::pair{"type", kindField(call.data, "type")},
                                        {"size_type", paperField(call.data, "sizeType")},
                                        {"industry", industryField(call.data, "industry")}}) {
      if (value.empty()) continue;
      list.conditions += std::string(" AND ") + column + " = ?";
      list.params.emplace_back(value);
    }
  }
  return listRecords(call, std::move(list));
}

// A template's setting fields and their values, as the preview's settings dialog shows them.
json checkedOptions(const json& options) {
  // Null options stand for settings switched off, with no fields and no values.
  if (options.is_null())
    return {{"enable", false}, {"views", json::array()}, {"data", json::object()}};
  if (!options.is_object()) throw err::badParam("参数格式错误: options");
  auto views = actions::listField(options, "views");
  if (views.size() > kMaxViews) throw err::badParam("模板属性过多");
  // A field name is a letter followed by 2 to 14 letters, digits or underscores: qty passes, ab or
  // 1qty is refused.
  static const std::regex kFieldName("[A-Za-z][A-Za-z0-9_]{2,14}");
  for (const auto& view : views) {
    if (!view.is_object()) throw err::badParam("参数格式错误: options.views");
    if (!std::regex_match(actions::textField(view, "name"), kFieldName))
      throw err::badParam("标识由字母+数字+下划线组成");
    auto label = actions::textField(view, "label", actions::Text::Line, "属性名称");
    // A label must be 1 to 20 characters, counted as UTF-8 characters.
    if (label.empty() || text::utf8Length(label) > 20) throw err::badParam("字段名不能为空");
    actions::requirePlainTexts(view, "模板属性", actions::Text::Line);
  }
  auto data = options.value("data", json::object());
  if (!data.is_object()) throw err::badParam("参数格式错误: options.data");
  // Values are plain texts that may span lines, unlike the single-line view fields.
  actions::requirePlainTexts(data, "属性值", actions::Text::Lines, "属性字段");
  // Only enable, views and data are kept; any other member of options is dropped.
  return {{"enable", actions::flagField(options, "enable")}, {"views", views}, {"data", data}};
}

void refuseUnsafe(const json& data) {
  auto unsafe = unsafeParts(data);
  if (unsafe.empty()) return;
  std::string where;
  // At most the first three unsafe parts are named in the refusal, joined by commas.
  for (std::size_t i = 0; i < unsafe.size() && i < 3; ++i) where += (i ? ", " : "") + unsafe[i];
  throw err::badParam("模板含有不允许的脚本或标签: " + where);
}

// Checked fields of a template save; ordersTypes holds each type once, in first-seen order.
struct PrintTemplateForm {
  std::string name, remark, type, sizeType, industry;
  int64_t state = 1;
  json ordersTypes = json::array(), data, options;
};

PrintTemplateForm readTemplateForm(const json& call) {
  auto form = call.is_object() ? call.value("data", json()) : json();
  if (!form.is_object()) throw err::badParam("参数格式错误: data");
  PrintTemplateForm t;
  t.name = text::trim(actions::textField(form, "name"));
  if (t.name.empty()) throw err::badParam("请输入模板名称");
  // After trimming, a name must be 3 to 10 characters as isCleanName checks.
  if (!text::isCleanName(t.name, 3, 10)) throw err::badParam("长度在 3 - 10个字符");
  t.remark = text::trim(actions::textField(form, "remark", actions::Text::Line, "模板描述"));
  if (text::utf8Length(t.remark) > 200) throw err::badParam("模板描述最多200个字符");
  // Duplicates are dropped keeping first order, e.g. [sales, sales, payment] becomes [sales,
  // payment]; a non-string or unknown entry refuses the save.
  for (const auto& type : actions::listField(form, "orders_type")) {
    if (!type.is_string() || !among(kOrdersTypes, type.get_ref<const std::string&>()))
      throw err::badParam("参数格式错误: orders_type");
    if (std::find(t.ordersTypes.begin(), t.ordersTypes.end(), type) == t.ordersTypes.end())
      t.ordersTypes.push_back(type);
  }
  t.state = actions::switchField(form);
  t.type = kindField(form, "type");
  if (t.type.empty()) t.type = "standard";
  t.sizeType = paperField(form, "size_type");
  t.industry = industryField(form, "industry");
  t.data = form.value("data", json());
  // data must be an object whose panels is an array of 1 to 20 objects.
  auto panels = t.data.is_object() ? t.data.value("panels", json()) : json();
  if (!panels.is_array() || panels.empty() || panels.size() > kMaxPanels ||
      !std::all_of(panels.begin(), panels.end(), [](const json& p) { return p.is_object(); }))
    throw err::badParam("参数格式错误: data.panels");
  // Script and tag checks run before the plain-text check, so an unsafe template is refused naming
  // its parts.
  refuseUnsafe(t.data);
  // What the designer shows as its elements' titles, fields and texts, as remarks are held.
  actions::requirePlainTexts(t.data, "模板内容");
  t.options = checkedOptions(form.value("options", json()));
  return t;
}

std::optional<store::Row> findTemplate(Call& call, const std::string& id) {
  return call.conn.queryOne(std::string("SELECT ") + kTemplateColumns +
                                " FROM print_template WHERE company_id = ? AND _id = ?",
                            {call.member->companyId, id});
}

// An empty id inserts a new template; any other id updates only a row of the caller's company, and
// an id matching none is refused.
json saveTemplate(Call& call) {
  auto id = actions::textField(call.data, "id");
  auto t = readTemplateForm(call.data);
  json doc = {{"remark", t.remark}, {"data", std::move(t.data)}, {"options", std::move(t.options)}};
  auto docText = doc.dump();
  // The size limit is checked on the serialized doc before anything is written.
  if (docText.size() > kMaxTemplateBytes) throw err::badParam("模板过大");
  const auto& company = call.member->companyId;
  auto now = call.services.clock.nowMs();
  // orders_type is stored as JSON text, which templateJson parses back.
  const auto types = t.ordersTypes.dump();
  if (id.empty()) {
    id = newId(now);
    call.conn.execute(
        "INSERT INTO print_template (company_id, _id, name, state, type, size_type, industry, "
        "orders_type, doc, create_time, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {company, id, t.name, t.state, t.type, t.sizeType, t.industry, types, docText, now, now});
    return {{"_id", id}};
  }
  if (call.conn.execute(
          "UPDATE print_template SET name = ?, state = ?, type = ?, size_type = ?, industry = ?, "
          "orders_type = ?, doc = ?, update_time = ? WHERE company_id = ? AND _id = ?",
          {t.name, t.state, t.type, t.sizeType, t.industry, types, docText, now, company, id}) == 0)
    throw err::refused("模板不存在");
  return {{"_id", id}};
}

json deleteTemplate(Call& call) {
  // Deletes only within the caller's company; zero rows deleted, including for another company's
  // id, is refused.
  if (call.conn.execute("DELETE FROM print_template WHERE company_id = ? AND _id = ?",
                        {call.member->companyId, actions::textField(call.data, "id")}) == 0)
    throw err::refused("模板不存在");
  return nullptr;
}

// The option values set in the preview; the template's setting fields stay as designed.
json updateTemplateOptions(Call& call) {
  auto id = actions::textField(call.data, "id");
  auto stored = findTemplate(call, id);
  if (!stored) throw err::refused("模板不存在");
  // The given options pass the same checks as on save, but only their data is kept.
  auto given = checkedOptions(call.data.is_object() ? call.data.value("data", json()) : json());
  auto doc = actions::docOf(stored->text("doc"));
  auto options = doc.value("options", json::object());
  // Stored options that are missing or not an object start over as {}; otherwise their views and
  // enable stay untouched.
  if (!options.is_object()) options = json::object();
  options["data"] = given["data"];
  doc["options"] = options;
  auto docText = doc.dump();
  // Stored views plus the new values can still pass the size limit, so it is checked again.
  if (docText.size() > kMaxTemplateBytes) throw err::badParam("模板过大");
  call.conn.execute(
      "UPDATE print_template SET doc = ?, update_time = ? WHERE company_id = ? AND _id = ?",
      {docText, call.services.clock.nowMs(), call.member->companyId, id});
  return nullptr;
}

}  // namespace

void registerTemplateActions(actions::ActionTable& table) {
  using actions::Tx;
  // Listing is open to members, saving and deleting to admins, and setting option values to
  // holders of a printing code.
  table.add("system/printer/listTemplate", actions::anyMember(), Tx::Read, listTemplate);
  table.add("system/printer/saveTemplate", actions::adminOnly(), Tx::Write, saveTemplate);
  table.add("system/printer/deleteTemplate", actions::adminOnly(), Tx::Write, deleteTemplate);
  table.add("system/printer/updateTemplateOptions", anyPrinting(), Tx::Write,
            updateTemplateOptions);
}

}  // namespace pelor::printing
