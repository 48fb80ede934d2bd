// deliver/template/* and deliver/common/*: waybill templates, each binding a courier, one of its
// layouts on the courier platform, a default sender and a default printer; the couriers and
// layouts the template dialog offers; extends/express/getUseChannels, the couriers in use.
// A template keeps its layout's template address, so printing needs no second lookup.
#include <algorithm>
#include <map>

#include "actions/params.h"
#include "actions/records.h"
#include "catalog/catalog.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "delivery/courier_settings.h"
#include "delivery/delivery_actions.h"
#include "delivery/form_fields.h"
#include "printing/record_list.h"
#include "services/services.h"
#include "settings/setting_groups.h"

namespace pelor::delivery {
namespace {

using actions::Call;
using nlohmann::json;

// Read by listTemplate; the layout id is answered as waybill_type, and the layout's id and name
// come from the doc.
constexpr const char* kTemplateColumns =
    "_id, name, cp_code, cp_name, layout_id, sender_id, printer_id, state, doc, create_time";

// Sender labels, "contact addressfull", keyed by id and read once per list so each row needs only
// a map lookup; senders of every state are included.
std::map<std::string, std::string> senderNames(Call& call) {
  std::map<std::string, std::string> out;
  for (const auto& r :
       call.conn.query("SELECT _id, contact, addressfull FROM sender_address WHERE company_id = ?",
                       {call.member->companyId}))
    out[r.text("_id")] = r.text("contact") + " " + r.text("addressfull");
  return out;
}

// A template with no sender, or one whose sender is gone, answers an empty sender_address.
json rowJson(const store::Row& r, const std::map<std::string, std::string>& senders) {
  auto doc = actions::docOf(r.text("doc"));
  auto sender = senders.find(r.text("sender_id"));
  json out = {{"_id", r.text("_id")},
              {"name", r.text("name")},
              {"cp_code", r.text("cp_code")},
              {"cp_name", r.text("cp_name")},
              {"waybill_type", r.text("layout_id")},
              {"waybill", doc.value("waybill", json::object())},
              {"sender_id", r.text("sender_id")},
              {"sender_address", sender == senders.end() ? "" : sender->second},
              {"printer_id", r.text("printer_id")},
              {"state", r.integer("state")},
              {"create_time", r.integer("create_time")}};
  // Doc extras missing from older rows are answered as empty strings.
  for (const char* key : {"printer_name", "printer_deviceId", "channel_id", "channel", "remark"})
    out[key] = doc.value(key, json(""));
  return out;
}

json listTemplate(Call& call) {
  printing::RecordList list{"waybill_template", kTemplateColumns, "", {}, {}};
  // The default of -1 lists templates of every state.
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0) {
    list.conditions = " AND state = ?";
    list.params.emplace_back(state);
  }
  auto senders = senderNames(call);
  // The lambda holds senders by reference, which stays valid because listRecords finishes before
  // this function returns.
  list.toJson = [&senders](const store::Row& r) { return rowJson(r, senders); };
  return printing::listRecords(call, std::move(list));
}

// The checked template of a save, its layout not yet looked up.
struct WaybillTemplateForm {
  std::string name, cpCode, cpName, layoutId, senderId, printerId;
  int64_t state = 1;
  json doc;
};

WaybillTemplateForm readTemplateForm(const json& data) {
  auto form = data.is_object() ? data.value("data", json()) : json();
  if (!form.is_object()) throw err::badParam("参数格式错误: data");
  WaybillTemplateForm t;
  t.name = boundedText(form, "name", 10);
  // An empty name gets its own message before the 3-character minimum is checked.
  if (t.name.empty()) throw err::refused("请输入模板名称");
  if (text::utf8Length(t.name) < 3) throw err::refused("长度在 3 - 10个字符");
  t.cpCode = boundedText(form, "cp_code", 40);
  // The courier name comes from the catalogue, not the form, so an unknown cp_code is refused as
  // unchosen.
  t.cpName = catalog::courier_name(t.cpCode);
  if (t.cpName.empty()) throw err::refused("请选择快递公司");
  auto waybill = form.value("waybill", json());
  // A waybill that is not an object counts as no layout chosen.
  t.layoutId = waybill.is_object() ? boundedText(waybill, "_id", 100) : "";
  if (t.layoutId.empty()) throw err::refused("请选择面单模板");
  // Sender and printer may be empty; a non-empty sender is checked later, inside the write step.
  t.senderId = boundedText(form, "sender_id", 40);
  t.printerId = boundedText(form, "printer_id", 40);
  t.state = actions::switchField(form);
  // The waybill entry is added by saveTemplate once the layout is found on the platform.
  t.doc = {{"printer_name", boundedText(form, "printer_name", 50)},
           {"printer_deviceId", boundedText(form, "printer_deviceId", 100)},
           {"channel_id", boundedText(form, "channel_id", 50)},
           {"channel", boundedText(form, "channel", 50)},
           {"remark", boundedText(form, "remark", 200)}};
  return t;
}

// The courier's layouts on the platform, looked up outside any transaction.
std::vector<courier::Layout> layoutsOf(Call& call, const std::string& cpCode) {
  auto token = courierToken(call.conn, call.member->companyId);
  return call.services.courier->layouts(token, cpCode, call.baseUrl);
}

json saveTemplate(Call& call) {
  auto t = readTemplateForm(call.data);
  auto id = actions::textField(call.data, "id");
  // The platform is asked before the write step opens, so no transaction stays open across the
  // remote call.
  auto layouts = layoutsOf(call, t.cpCode);
  auto layout = std::find_if(layouts.begin(), layouts.end(),
                             [&](const courier::Layout& l) { return l.id == t.layoutId; });
  // The chosen layout must be one of the courier's current layouts; a stale id gets the same
  // refusal as a missing one.
  if (layout == layouts.end()) throw err::refused("请选择面单模板");
  // Keeping the platform's layout name in the doc lets the list show it without another platform
  // call; the template address goes to layout_url.
  t.doc["waybill"] = {{"_id", layout->id}, {"name", layout->name}};
  return actions::writeStep(call, [&]() -> json {
    const auto& company = call.member->companyId;
    auto now = call.services.clock.nowMs();
    // Existence alone is checked, in any state; a disabled sender may still be saved on a
    // template.
    if (!t.senderId.empty() &&
        !call.conn.queryOne("SELECT 1 AS x FROM sender_address WHERE company_id = ? AND _id = ?",
                            {company, t.senderId}))
      throw err::refused("寄件地址不存在");
    if (id.empty()) {
      id = newId(now);
      call.conn.execute(
          "INSERT INTO waybill_template (company_id, _id, name, cp_code, cp_name, layout_id, "
          "layout_url, sender_id, printer_id, state, doc, create_time, update_time) VALUES (?, ?, "
          "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {company, id, t.name, t.cpCode, t.cpName, layout->id, layout->templateUrl, t.senderId,
           t.printerId, t.state, t.doc.dump(), now, now});
    } else if (call.conn.execute(
                   "UPDATE waybill_template SET name = ?, cp_code = ?, cp_name = ?, layout_id = ?, "
                   "layout_url = ?, sender_id = ?, printer_id = ?, state = ?, doc = ?, "
                   "update_time = ? WHERE company_id = ? AND _id = ?",
                   {t.name, t.cpCode, t.cpName, layout->id, layout->templateUrl, t.senderId,
                    t.printerId, t.state, t.doc.dump(), now, company, id}) == 0) {
      // No row updated means the id does not belong to this company.
      throw err::refused("记录不存在");
    }
    return {{"_id", id}};
  });
}

json deleteTemplate(Call& call) {
  // Unlike the sender delete, nothing is checked here before removing the template.
  if (call.conn.execute("DELETE FROM waybill_template WHERE company_id = ? AND _id = ?",
                        {call.member->companyId, actions::textField(call.data, "id")}) == 0)
    throw err::refused("记录不存在");
  return nullptr;
}

json getExpressCompanys(Call&) {
  json out = json::array();
  // Catalogue order, with only code and name kept.
  for (const auto& row : catalog::couriers())
    out.push_back({{"code", row["code"]}, {"name", row["name"]}});
  return out;
}

// A failed lookup answers no layouts, as the dialog shows it.
json getWaybillTemplates(Call& call) {
  auto cpCode = actions::textField(call.data, "cpCode");
  // An unknown courier answers empty without calling the platform.
  if (catalog::courier_name(cpCode).empty()) return json::array();
  json out = json::array();
  try {
    for (const auto& layout : layoutsOf(call, cpCode))
      out.push_back({{"_id", layout.id}, {"name", layout.name}});
  } catch (const BizError&) {
    return json::array();
  }
  return out;
}

// Couriers of the enabled templates and of the partner accounts, each once, in catalogue order.
json getUseChannels(Call& call) {
  // Codes may repeat here; walking the catalogue below answers each once and drops codes the
  // catalogue lacks.
  std::vector<std::string> codes;
  for (const auto& r : call.conn.query(
           "SELECT DISTINCT cp_code FROM waybill_template WHERE company_id = ? AND state = 1",
           {call.member->companyId}))
    codes.push_back(r.text("cp_code"));
  for (const auto& partner :
       settings::settingGroup(call.conn, call.member->companyId, kSettingGroup)
           .value("useChannels", json::array()))
    if (partner.is_object() && partner.value("code", json()).is_string())
      codes.push_back(partner["code"]);
  json out = json::array();
  for (const auto& row : catalog::couriers())
    if (std::find(codes.begin(), codes.end(), row["code"].get<std::string>()) != codes.end())
      out.push_back({{"code", row["code"]}, {"name", row["name"]}});
  return out;
}

}  // namespace

void registerTemplateActions(actions::ActionTable& table) {
  using actions::Tx;
  // saveTemplate and getWaybillTemplates run as Tx::Own because they call the platform and open
  // their own transactions; the rest get theirs from the table.
  auto member = actions::anyMember();
  table.add("deliver/template/listTemplate", member, Tx::Read, listTemplate);
  table.add("deliver/template/saveTemplate", actions::anyOf({"deliver-template-create"}), Tx::Own,
            saveTemplate);
  table.add("deliver/template/deleteTemplate", actions::anyOf({"deliver-template-delete"}),
            Tx::Write, deleteTemplate);
  table.add("deliver/common/getExpressCompanys", member, Tx::Read, getExpressCompanys);
  table.add("deliver/common/getWaybillTemplates", member, Tx::Own, getWaybillTemplates);
  table.add("extends/express/getUseChannels", member, Tx::Read, getUseChannels);
}

}  // namespace pelor::delivery
