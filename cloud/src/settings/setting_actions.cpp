// system/setting/*: the company's named settings, its column themes and its numbering rules.
// Settings and themes are stored whole per company and name: a settings group once its options
// are checked, a theme as the page sends it.
#include <regex>

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/text.h"
#include "services/services.h"
#include "settings/numbering.h"
#include "settings/setting_groups.h"
#include "settings/settings_actions.h"
#include "settings/system_settings.h"
#include "store/dialect.h"

namespace pelor::settings {
namespace {

using actions::Call;
using nlohmann::json;

// Limits on the dumped JSON of a settings group and of a theme, enforced by store before anything
// is written.
constexpr std::size_t kMaxSetting = 64 * 1024;
constexpr std::size_t kMaxTheme = 256 * 1024;

// Only these names can be read or written as themes; themeName refuses every other name.
const std::vector<std::string>& themeNames() {
  static const std::vector<std::string> names = {
      "salesOrdersForm",    "salesOrdersDetail",    "salesRefundForm",    "salesRefundDetail",
      "purchaseOrdersForm", "purchaseOrdersDetail", "purchaseRefundForm", "purchaseRefundDetail",
      "stockOrdersForm",    "customTableColumns"};
  return names;
}

std::string settingName(const json& data) {
  // A name starts with a letter and holds at most 40 letters, digits, underscores or hyphens. For
  // example "stock" passes, while "1stock" or a 41-character name is refused.
  static const std::regex pattern("^[A-Za-z][A-Za-z0-9_-]{0,39}$");
  auto name = actions::textField(data, "name");
  if (!std::regex_match(name, pattern)) throw err::badParam("参数格式错误: name");
  return name;
}

std::string themeName(const json& data) {
  auto name = actions::textField(data, "name");
  for (const auto& n : themeNames())
    if (n == name) return name;
  throw err::badParam("参数格式错误: name");
}

// Shared read for both kinds. nullopt means there is no row; a row whose text fails to parse comes
// back as a discarded JSON value, because parsing does not throw.
std::optional<json> stored(Call& call, const char* kind, const std::string& name) {
  auto r =
      call.conn.queryOne("SELECT data FROM setting WHERE company_id = ? AND kind = ? AND name = ?",
                         {call.member->companyId, kind, name});
  if (!r) return std::nullopt;
  return json::parse(r->text("data"), nullptr, false);
}

// Inserts or replaces the single row per company, kind and name. The size check runs on the
// serialized text before the write, and update_time takes the clock's now.
void store(Call& call, const char* kind, const std::string& name, const json& value,
           std::size_t max) {
  auto text = value.dump();
  if (text.size() > max) throw err::badParam("设置内容过大");
  call.conn.execute(
      store::sql::upsert("setting", {"company_id", "kind", "name", "data", "update_time"},
                         {"company_id", "kind", "name"}),
      {call.member->companyId, kind, name, text, call.services.clock.nowMs()});
}

// Linear search by name; null when the name belongs to no secret group.
const SecretGroup* secretGroup(const SecretGroups& groups, const std::string& name) {
  for (const auto& group : groups)
    if (group.name == name) return &group;
  return nullptr;
}

// A group as the page sees it: a group holding secrets with them masked, a settings page group
// as the server obeys it.
json forPage(const SecretGroups& groups, const std::string& name, json data) {
  // A secret group takes precedence over a page group of the same name; a name that is neither is
  // returned exactly as stored.
  if (auto secret = secretGroup(groups, name)) return secret->masked(data);
  return isPageGroup(name) ? obeyedGroup(name, data) : data;
}

json getSettingData(Call& call, const SecretGroups& groups) {
  auto name = settingName(call.data);
  // A group that was never saved is passed on as {} instead of being refused.
  return forPage(groups, name, stored(call, "setting", name).value_or(json::object()));
}

json saveSettingData(Call& call, const SecretGroups& groups) {
  auto name = settingName(call.data);
  auto data = call.data.value("data", json());
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  auto secret = secretGroup(groups, name);
  // Secret groups skip option checks. merged receives the stored group so that a masked secret
  // sent back keeps the stored value. Every other name goes through checkedGroup, which refuses
  // names that are not page groups, so only these two sorts of group can be saved.
  data = secret ? secret->merged(stored(call, "setting", name).value_or(json::object()), data)
                : checkedGroup(name, data);
  store(call, "setting", name, data, kMaxSetting);
  return nullptr;
}

json getSettings(Call& call, const SecretGroups& groups) {
  json out = json::array();
  auto names = actions::listField(call.data, "names");
  // At most 50 names. Each one is wrapped in an object so settingName validates it exactly as for
  // a single request; one bad name refuses the whole call.
  if (names.size() > 50) throw err::badParam("参数格式错误: names");
  for (const auto& n : names) {
    json one = {{"name", n}};
    auto name = settingName(one);
    out.push_back(
        {{"name", name},
         {"data", forPage(groups, name, stored(call, "setting", name).value_or(json::object()))}});
  }
  return out;
}

json getThemeData(Call& call) {
  // A theme that was never stored is answered as JSON null, not {}.
  return stored(call, "theme", themeName(call.data)).value_or(json(nullptr));
}

json saveThemeData(Call& call) {
  auto name = themeName(call.data);
  auto data = call.data.value("data", json());
  // A theme is stored as sent, object or array, with only the size limit checked; unlike settings,
  // any member may save it.
  if (!data.is_object() && !data.is_array()) throw err::badParam("参数格式错误: data");
  store(call, "theme", name, data, kMaxTheme);
  return nullptr;
}

json listBillNoSet(Call& call) {
  const auto& company = call.member->companyId;
  auto keyword = actions::keywordField(call.data);
  auto now = call.services.clock.nowMs();
  // Companies made before numbering rules existed get theirs on first look.
  seedNumberingRules(call.conn, company, now);
  json rows = json::array();
  // The keyword filter is applied in memory with case folding. total is the count after filtering,
  // and every match is returned in one page.
  for (const auto& r : numberingRules(call.conn, company)) {
    if (!keyword.empty() && !text::containsFolded(r.name, keyword)) continue;
    rows.push_back({{"_id", r.id},
                    {"orders_type", r.ordersType},
                    {"name", r.name},
                    {"prefix", r.prefix},
                    {"rule", r.rule},
                    {"setNum", r.setNum},
                    {"initSeqNo", r.initSeqNo},
                    {"desc", ruleDesc(r)},
                    {"sequence", currentSequence(call.conn, company, r, now)}});
  }
  auto total = static_cast<int64_t>(rows.size());
  return actions::pageAnswer(std::move(rows), total);
}

json saveBillNoSet(Call& call) {
  auto data = call.data.value("data", json());
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  BillNoRule rule;
  rule.id = actions::textField(call.data, "id");
  // Only existing rules can be edited, so an empty id is refused. A missing setNum or initSeqNo
  // becomes 0.
  if (rule.id.empty()) throw err::refused("不支持新增编号规则");
  rule.prefix = actions::textField(data, "prefix");
  rule.rule = actions::textField(data, "rule");
  rule.setNum = actions::integerField(data, "setNum", 0);
  rule.initSeqNo = actions::integerField(data, "initSeqNo", 0);
  saveNumberingRule(call.conn, call.member->companyId, rule, call.services.clock.nowMs());
  return nullptr;
}

}  // namespace

// storedTheme builds its query from this statement, so a read sent ahead and storedTheme's own
// read use the same SQL and parameters.
store::Statement themeRead(const std::string& companyId, const std::string& name) {
  return {"SELECT data FROM setting WHERE company_id = ? AND kind = 'theme' AND name = ?",
          {companyId, name}};
}

std::optional<json> storedTheme(store::Connection& conn, const std::string& companyId,
                                const std::string& name) {
  auto read = themeRead(companyId, name);
  auto r = conn.queryOne(read.sql, read.params);
  if (!r) return std::nullopt;
  return json::parse(r->text("data"), nullptr, false);
}

json settingGroup(store::Connection& conn, const std::string& companyId, const std::string& name) {
  auto r = conn.queryOne(
      "SELECT data FROM setting WHERE company_id = ? AND kind = 'setting' AND name = ?",
      {companyId, name});
  // A missing row, unreadable text or a stored non-object all become {}, so callers always get an
  // object.
  auto data = r ? json::parse(r->text("data"), nullptr, false) : json::object();
  return data.is_object() ? data : json::object();
}

// Unlike store above, this write has no size limit.
void storeSettingGroup(store::Connection& conn, const std::string& companyId,
                       const std::string& name, const json& data, int64_t nowMs) {
  conn.execute(store::sql::upsert("setting", {"company_id", "kind", "name", "data", "update_time"},
                                  {"company_id", "kind", "name"}),
               {companyId, "setting", name, data.dump(), nowMs});
}

void registerSettingActions(actions::ActionTable& table, const SecretGroups& secretGroups) {
  using actions::Tx;
  auto member = actions::anyMember();
  auto admin = actions::adminOnly();
  // withGroups copies secretGroups into each closure, so every handler keeps its own copy after
  // registration returns. Handlers that do not need the groups are added directly.
  auto withGroups = [secretGroups](json (*handler)(Call&, const SecretGroups&)) {
    return [secretGroups, handler](Call& call) { return handler(call, secretGroups); };
  };
  table.add("system/setting/getSettingData", member, Tx::Read, withGroups(getSettingData));
  table.add("system/setting/saveSettingData", admin, Tx::Write, withGroups(saveSettingData));
  table.add("system/setting/getSettings", member, Tx::Read, withGroups(getSettings));
  table.add("system/setting/getThemeData", member, Tx::Read, getThemeData);
  table.add("system/setting/saveThemeData", member, Tx::Write, saveThemeData);
  // listBillNoSet is registered as a write because seeding may insert rules on first look.
  table.add("system/setting/listBillNoSet", admin, Tx::Write, listBillNoSet);
  table.add("system/setting/saveBillNoSet", admin, Tx::Write, saveBillNoSet);
}

}  // namespace pelor::settings
