// system/dict/*: the company's dictionaries and their items. The built-in `status`
// dictionary is always answered and cannot be deleted, because list filters rely on it.
#include <regex>

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "services/services.h"
#include "settings/settings_actions.h"
#include "store/dialect.h"

namespace pelor::settings {
namespace {

using actions::Call;
using nlohmann::json;

// Starts from the stored doc JSON, then writes the column fields over it so they win over doc keys
// of the same name; remark defaults to an empty string. The builtin column is read but not
// answered.
json dictJson(const store::Row& r) {
  auto out = actions::docOf(r.text("doc"));
  out["_id"] = r.text("_id");
  out["code"] = r.text("code");
  out["name"] = r.text("name");
  out["state"] = r.integer("state");
  out["create_time"] = r.integer("create_time");
  if (!out.contains("remark")) out["remark"] = "";
  return out;
}

// Items of `status` carry the numbers the state fields hold.
json itemJson(const store::Row& r) {
  auto out = actions::docOf(r.text("doc"));
  out["_id"] = r.text("_id");
  out["code"] = r.text("code");
  out["name"] = r.text("name");
  auto value = r.text("value");
  // A status item's value "1" becomes the number 1; an empty status value and every other
  // dictionary's values stay text.
  if (r.text("code") == "status" && !value.empty())
    out["value"] = std::stoll(value);
  else
    out["value"] = value;
  out["state"] = r.integer("state");
  out["create_time"] = r.integer("create_time");
  if (!out.contains("remark")) out["remark"] = "";
  return out;
}

// Shared by the list, get and data reads, so dictJson and itemJson always find the columns they
// read.
const char* const kDictColumns = "_id, code, name, state, builtin, doc, create_time";
const char* const kItemColumns = "_id, code, name, value, state, doc, create_time";

// Filtered by name or code (`keyword`) and `state` when the page sends them.
json listDict(Call& call) {
  // The WHERE text and its params grow together: each added ? gets its value appended in the same
  // order.
  std::string where = " FROM dict WHERE company_id = ?";
  store::Params params{call.member->companyId};
  auto keyword = actions::keywordField(call.data);
  if (!keyword.empty()) {
    store::sql::containsText(call.conn.dialect(), {"name", "code"}, keyword).andInto(where, params);
  }
  // A missing state reads as -1 and skips the filter; 0 and 1 both filter.
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0) {
    where += " AND state = ?";
    params.emplace_back(std::in_place_type<int64_t>, state);
  }
  auto page = actions::pagingOf(call.data);
  // The count runs before the paging values are appended, so its params match the placeholders of
  // the WHERE alone.
  auto total = call.conn.queryOne("SELECT COUNT(*) AS n" + where, params)->integer("n");
  // Appended last because LIMIT and OFFSET are the final placeholders of the page query.
  params.insert(params.end(), {page.pageSize, page.offset()});
  json rows = json::array();
  // Built-in dictionaries come first, then oldest first, with _id breaking ties so pages stay
  // stable.
  for (const auto& r :
       call.conn.query(std::string("SELECT ") + kDictColumns + where +
                           " ORDER BY builtin DESC, create_time, _id LIMIT ? OFFSET ?",
                       params))
    rows.push_back(dictJson(r));
  return actions::pageAnswer(std::move(rows), total);
}

// Looks up by id, or by code when no id is sent; a given id is also compared with the code column,
// so it can match a dictionary whose code equals it.
json getDict(Call& call) {
  auto id = actions::textField(call.data, "id");
  auto code = actions::textField(call.data, "code");
  auto r = call.conn.queryOne(std::string("SELECT ") + kDictColumns +
                                  " FROM dict WHERE company_id = ? AND (_id = ? OR code = ?)",
                              {call.member->companyId, id, id.empty() ? code : id});
  if (!r) throw err::refused("记录不存在");
  return dictJson(*r);
}

// Only a JSON object passes; callers pass null for an absent data field, which is refused the same
// way.
json formOf(const json& data) {
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  return data;
}

// Trims the field, refuses it empty only when emptyMessage is set, and caps it at max as
// text::utf8Length measures it; remark passes no emptyMessage, so it may be blank.
std::string boundedText(const json& form, const char* key, std::size_t max,
                        const std::string& emptyMessage, const std::string& longMessage) {
  auto value = text::trim(actions::textField(form, key, actions::remarkOr(key)));
  if (value.empty() && !emptyMessage.empty()) throw err::badParam(emptyMessage);
  if (text::utf8Length(value) > max) throw err::badParam(longMessage);
  return value;
}

// Edits when an id is sent, otherwise creates; both answer null. The remark is kept inside the doc
// JSON, not in a column.
json saveDict(Call& call) {
  auto form = formOf(call.data.value("data", json()));
  auto name = boundedText(form, "name", 10, "请输入字典名称", "字典名称最多10个字符");
  auto remark = boundedText(form, "remark", 100, "", "备注最多100个字符");
  auto state = actions::switchField(form);
  const auto& company = call.member->companyId;
  auto id = actions::textField(call.data, "id");
  auto now = call.services.clock.nowMs();
  json doc = {{"remark", remark}};
  if (!id.empty()) {
    // The code is fixed once created.
    if (call.conn.execute("UPDATE dict SET name = ?, state = ?, doc = ?, update_time = ? "
                          "WHERE company_id = ? AND _id = ?",
                          {name, state, doc.dump(), now, company, id}) == 0)
      throw err::refused("记录不存在");
    return nullptr;
  }
  // A letter, then 1 to 9 letters, digits or underscores: "ab" passes, "a" and "1ab" fail, so
  // codes run 2 to 10 characters.
  static const std::regex codePattern("^[A-Za-z][A-Za-z0-9_]{1,9}$");
  auto code = text::trim(actions::textField(form, "code"));
  if (code.empty()) throw err::badParam("请输入字典编码");
  if (!std::regex_match(code, codePattern)) throw err::badParam("格式不对！只能是英文");
  // Codes are unique per company; items and deletes find their dictionary by code, so a duplicate
  // is refused before the insert.
  if (call.conn.queryOne("SELECT 1 AS x FROM dict WHERE company_id = ? AND code = ?",
                         {company, code}))
    throw err::refused("字典编码已存在");
  call.conn.execute(
      "INSERT INTO dict (_id, company_id, code, name, state, doc, create_time, update_time) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {newId(now), company, code, name, state, doc.dump(), now, now});
  return nullptr;
}

// Refuses built-in dictionaries, then deletes the items before the dictionary, both matched by the
// looked-up code within the company.
json deleteDict(Call& call) {
  const auto& company = call.member->companyId;
  auto r = call.conn.queryOne("SELECT code, builtin FROM dict WHERE company_id = ? AND _id = ?",
                              {company, actions::textField(call.data, "id")});
  if (!r) throw err::refused("记录不存在");
  if (r->integer("builtin") == 1) throw err::refused("系统内置字典不能删除");
  call.conn.execute("DELETE FROM dict_item WHERE company_id = ? AND code = ?",
                    {company, r->text("code")});
  call.conn.execute("DELETE FROM dict WHERE company_id = ? AND code = ?",
                    {company, r->text("code")});
  return nullptr;
}

// Pages the items of one dictionary code in sort order; an unknown or empty code gives a total of
// 0 and no rows.
json listDictItem(Call& call) {
  const auto& company = call.member->companyId;
  auto code = actions::textField(call.data, "code");
  auto page = actions::pagingOf(call.data);
  auto total =
      call.conn
          .queryOne("SELECT COUNT(*) AS n FROM dict_item WHERE company_id = ? AND code = ?",
                    {company, code})
          ->integer("n");
  json rows = json::array();
  for (const auto& r : call.conn.query(std::string("SELECT ") + kItemColumns +
                                           " FROM dict_item WHERE company_id = ? AND code = ? "
                                           "ORDER BY sort, create_time, _id LIMIT ? OFFSET ?",
                                       {company, code, page.pageSize, page.offset()}))
    rows.push_back(itemJson(r));
  return actions::pageAnswer(std::move(rows), total);
}

// Fetches one item of the company by id; an id of another company reads as not found.
json getDictItem(Call& call) {
  auto r = call.conn.queryOne(
      std::string("SELECT ") + kItemColumns + " FROM dict_item WHERE company_id = ? AND _id = ?",
      {call.member->companyId, actions::textField(call.data, "id")});
  if (!r) throw err::refused("记录不存在");
  return itemJson(*r);
}

// Same edit-or-create flow as saveDict; an edit changes name, value, state and remark but never
// the item's dictionary code.
json saveDictItem(Call& call) {
  auto form = formOf(call.data.value("data", json()));
  auto name = boundedText(form, "name", 10, "请输入字典名", "字典名最多10个字符");
  auto remark = boundedText(form, "remark", 100, "", "备注最多100个字符");
  auto state = actions::switchField(form);
  // The value may come as a number (the status items are numbers).
  std::string value;
  // An integer such as 1 becomes "1"; -1 becomes "-1" and is then refused by the pattern, which
  // has no minus sign.
  if (form.contains("value") && form["value"].is_number_integer())
    value = std::to_string(form["value"].get<int64_t>());
  else
    value = text::trim(actions::textField(form, "value"));
  // Zero to 10 letters, digits or underscores, so an empty value passes.
  static const std::regex valuePattern("^[A-Za-z0-9_]{0,10}$");
  if (!std::regex_match(value, valuePattern))
    throw err::badParam("格式不对！只能包含英文数字下划线");
  const auto& company = call.member->companyId;
  auto id = actions::textField(call.data, "id");
  auto now = call.services.clock.nowMs();
  json doc = {{"remark", remark}};
  if (!id.empty()) {
    if (call.conn.execute("UPDATE dict_item SET name = ?, value = ?, state = ?, doc = ?, "
                          "update_time = ? WHERE company_id = ? AND _id = ?",
                          {name, value, state, doc.dump(), now, company, id}) == 0)
      throw err::refused("记录不存在");
    return nullptr;
  }
  // Read only for a new item; it must name an existing dictionary of the company.
  auto code = actions::textField(form, "code");
  if (!call.conn.queryOne("SELECT 1 AS x FROM dict WHERE company_id = ? AND code = ?",
                          {company, code}))
    throw err::refused("字典不存在");
  // The new item's sort is the current item count, placing it after the rest: with 2 items it gets
  // sort 2.
  auto sort = call.conn
                  .queryOne("SELECT COUNT(*) AS n FROM dict_item WHERE company_id = ? AND code = ?",
                            {company, code})
                  ->integer("n");
  call.conn.execute(
      "INSERT INTO dict_item (_id, company_id, code, name, value, state, sort, doc, create_time, "
      "update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {newId(now), company, code, name, value, state, sort, doc.dump(), now, now});
  return nullptr;
}

json deleteDictItem(Call& call) {
  const auto& company = call.member->companyId;
  auto id = actions::textField(call.data, "id");
  // Joins the item to its dictionary by code to learn whether it is built-in; an item whose
  // dictionary row is gone matches nothing and is refused as not found.
  auto r = call.conn.queryOne(
      "SELECT d.builtin FROM dict_item i JOIN dict d ON d.company_id = i.company_id AND d.code = "
      "i.code WHERE i.company_id = ? AND i._id = ?",
      {company, id});
  if (!r) throw err::refused("记录不存在");
  if (r->integer("builtin") == 1) throw err::refused("系统内置字典的数据不能删除");
  call.conn.execute("DELETE FROM dict_item WHERE company_id = ? AND _id = ?", {company, id});
  return nullptr;
}

// Every enabled dictionary with its enabled items, as the dictionary store loads them.
json getDictData(Call& call) {
  // Two passes: dictionaries that are enabled or built-in, each recorded in at by code with its
  // index in out, then enabled items appended to their dictionary's children.
  const auto& company = call.member->companyId;
  json out = json::array();
  std::unordered_map<std::string, std::size_t> at;
  for (const auto& r :
       call.conn.query(std::string("SELECT ") + kDictColumns +
                           " FROM dict WHERE company_id = ? AND (state = 1 OR builtin = 1) "
                           "ORDER BY builtin DESC, create_time, _id",
                       {company})) {
    auto d = dictJson(r);
    d["children"] = json::array();
    at[r.text("code")] = out.size();
    out.push_back(std::move(d));
  }
  // Items whose dictionary was filtered out, such as a disabled non-built-in one, have no entry in
  // at and are dropped.
  for (const auto& r : call.conn.query(std::string("SELECT ") + kItemColumns +
                                           " FROM dict_item WHERE company_id = ? AND state = 1 "
                                           "ORDER BY sort, create_time, _id",
                                       {company}))
    if (auto it = at.find(r.text("code")); it != at.end())
      out[it->second]["children"].push_back(itemJson(r));
  // A company made before dictionaries were seeded still gets the status choices.
  if (!at.count("status")) {
    // The fallback mirrors the seed's two choices but with numeric values and an empty _id, and
    // goes first as built-ins do in the query order.
    json status = json::object();
    status["_id"] = "";
    status["code"] = "status";
    status["name"] = "状态";
    status["state"] = 1;
    status["children"] = json::array();
    for (auto [name, value] : {std::pair{"正常", 1}, std::pair{"停用", 0}})
      status["children"].push_back({{"name", name}, {"value", value}, {"code", "status"}});
    out.insert(out.begin(), std::move(status));
  }
  return out;
}

}  // namespace

// Reads are open to any member, writes to admins only, each with its transaction kind; the other
// settings and pending actions are registered from here too.
void registerSettingsActions(actions::ActionTable& table, const SecretGroups& secretGroups) {
  using actions::Tx;
  auto member = actions::anyMember();
  auto admin = actions::adminOnly();
  table.add("system/dict/listDict", member, Tx::Read, listDict);
  table.add("system/dict/getDict", member, Tx::Read, getDict);
  table.add("system/dict/saveDict", admin, Tx::Write, saveDict);
  table.add("system/dict/deleteDict", admin, Tx::Write, deleteDict);
  table.add("system/dict/listDictItem", member, Tx::Read, listDictItem);
  table.add("system/dict/getDictItem", member, Tx::Read, getDictItem);
  table.add("system/dict/saveDictItem", admin, Tx::Write, saveDictItem);
  table.add("system/dict/deleteDictItem", admin, Tx::Write, deleteDictItem);
  table.add("system/dict/getDictData", member, Tx::Read, getDictData);
  registerSettingActions(table, secretGroups);
  registerPendingActions(table);
}

}  // namespace pelor::settings
