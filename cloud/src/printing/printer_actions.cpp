// system/printer/* printer records: a company's configured printers. Every member reads their
// names; their service addresses and devices only who reaches printers (printerReachCodes), since
// the print preview connects with them; admins add, change and remove them. A device key or
// verification code is a secret between the back end and the printer's vendor: it is stored, never
// answered, and an edit that leaves the key empty keeps the stored one. A Cainiao cloud printer is
// bound to the company by the code it printed (getPrinterVerifyCode), checked when its device is
// first saved; the code itself is never stored. The two built-in printers ("default",
// "cainiao-default") live in the page and are never stored.
#include <algorithm>
#include <array>
#include <string_view>

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "printing/cloud_vendor.h"
#include "printing/printing_actions.h"
#include "printing/record_list.h"
#include "services/services.h"

namespace pelor::printing {
namespace {

using actions::Call;
using nlohmann::json;

constexpr std::array<std::string_view, 5> kStoredTypes = {"cloud-trans", "cloud", "cn-print",
                                                          "cn-cloud-print", "lk-cloud-print"};
constexpr std::array<std::string_view, 2> kBuiltinIds = {"default", "cainiao-default"};
constexpr std::size_t kMaxUrl = 200;

const char* kColumns =
    "_id, name, type, state, server_url, device_id, device_key, doc, create_time, update_time";

bool isBuiltin(std::string_view id) {
  return std::find(kBuiltinIds.begin(), kBuiltinIds.end(), id) != kBuiltinIds.end();
}

// Printers whose jobs go to a service on a socket address.
bool hasServiceAddress(std::string_view type) {
  return type == "cloud-trans" || type == "cn-print";
}

// ws:// or wss:// with a host, no spaces or control characters.
bool isSocketAddress(const std::string& url) {
  auto scheme = url.starts_with("ws://") ? 5u : url.starts_with("wss://") ? 6u : 0u;
  if (!scheme || url.size() <= scheme || url.size() > kMaxUrl) return false;
  if (url[scheme] == '/' || url[scheme] == ':') return false;
  return std::none_of(url.begin(), url.end(),
                      [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; });
}

bool reachesPrinters(const Call& call) { return call.member->holdsAny(printerReachCodes()); }

json rowJson(const store::Row& r, bool reaches, bool withDetail) {
  json out = {{"_id", r.text("_id")},
              {"name", r.text("name")},
              {"type", r.text("type")},
              {"state", r.integer("state")}};
  if (!reaches) return out;
  auto doc = actions::docOf(r.text("doc"));
  out.update({{"remark", doc.value("remark", json("")).is_string() ? doc["remark"] : json("")},
              {"serverUrl", r.text("server_url")},
              {"deviceId", r.text("device_id")},
              {"create_time", r.integer("create_time")},
              {"update_time", r.integer("update_time")}});
  if (withDetail) out["detail"] = doc.contains("detail") ? doc["detail"] : json::object();
  return out;
}

std::optional<store::Row> find(Call& call, const std::string& id) {
  return call.conn.queryOne(
      std::string("SELECT ") + kColumns + " FROM printer WHERE company_id = ? AND _id = ?",
      {call.member->companyId, id});
}

json listPrinter(Call& call) {
  RecordList list{
      "printer", kColumns, "", {}, [reaches = reachesPrinters(call)](const store::Row& r) {
        return rowJson(r, reaches, false);
      }};
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0) {
    list.conditions = " AND state = ?";
    list.params.emplace_back(state);
  }
  return listRecords(call, std::move(list));
}

json getPrinter(Call& call) {
  auto row = find(call, actions::textField(call.data, "printerId"));
  if (!row) throw err::refused("打印机不存在");
  auto options = call.data.is_object() ? call.data.value("data", json::object()) : json::object();
  return rowJson(*row, reachesPrinters(call),
                 options.is_object() && actions::flagField(options, "detail"));
}

// The writable fields of a printer, checked; `stored` is the record an edit changes.
struct PrinterForm {
  std::string name, type, remark, serverUrl, deviceId, deviceKey, verifyCode;
  int64_t state = 1;
};

std::string limitedText(const json& form, const char* key, std::size_t max, const char* label) {
  auto value = text::trim(actions::textField(form, key));
  if (text::utf8Length(value) > max || text::hasControlCharacters(value))
    throw err::badParam(std::string(label) + "最多" + std::to_string(max) + "个字符");
  return value;
}

PrinterForm readForm(const json& data) {
  auto form = data.is_object() ? data.value("data", json()) : json();
  if (!form.is_object()) throw err::badParam("参数格式错误: data");
  PrinterForm p;
  p.name = text::trim(actions::textField(form, "name"));
  if (p.name.empty()) throw err::badParam("填写打机机名称");
  if (!text::isCleanName(p.name, 1, 20)) throw err::badParam("打印机名最多20个字符");
  p.type = actions::textField(form, "type");
  if (std::find(kStoredTypes.begin(), kStoredTypes.end(), p.type) == kStoredTypes.end())
    throw err::badParam("打印机类型错误");
  p.state = actions::switchField(form);
  p.remark = limitedText(form, "remark", 200, "备注");
  const bool lk = p.type == "lk-cloud-print";
  p.deviceId = limitedText(form, "deviceId", lk ? 64 : 100, "设备编号");
  p.deviceKey = limitedText(form, "deviceKey", lk ? 32 : 100, "设备密钥");
  p.verifyCode = limitedText(form, "verifyCode", 20, "验证码");
  if (p.deviceId.empty() && (p.type == "cn-cloud-print" || p.type == "lk-cloud-print"))
    throw err::badParam("请填写设备编号");
  p.serverUrl = text::trim(actions::textField(form, "serverUrl"));
  if (hasServiceAddress(p.type)) {
    if (!isSocketAddress(p.serverUrl)) throw err::badParam("服务地址格式错误");
  } else {
    p.serverUrl.clear();
  }
  return p;
}

// A Cainiao cloud printer's device is bound by the code it printed, when it is new to the record.
json bindCloudDevice(Call& call, const PrinterForm& p, const std::optional<store::Row>& stored,
                     int64_t now) {
  auto doc = stored ? actions::docOf(stored->text("doc")) : json::object();
  if (p.type != "cn-cloud-print") {
    doc.erase("detail");
    return doc;
  }
  if (stored && stored->text("type") == p.type && stored->text("device_id") == p.deviceId)
    return doc;
  if (p.verifyCode.empty()) throw err::badParam("请输入打印机打出的验证码");
  // A wrong code uses up one of the device's tries, which must outlast the refusal.
  call.keepWritesOnRefusal = true;
  VerifyCodes::verify(call.conn, call.member->companyId, p.deviceId, p.verifyCode, now);
  call.keepWritesOnRefusal = false;
  doc["detail"] = {{"deviceId", p.deviceId}, {"status", "online"}, {"bindTime", now}};
  return doc;
}

json savePrinter(Call& call) {
  auto id = actions::textField(call.data, "id");
  if (isBuiltin(id)) throw err::refused("内置打印机不能修改");
  auto p = readForm(call.data);
  const auto& company = call.member->companyId;
  auto now = call.services.clock.nowMs();
  std::optional<store::Row> stored;
  if (!id.empty() && !(stored = find(call, id))) throw err::refused("打印机不存在");
  auto doc = bindCloudDevice(call, p, stored, now);
  doc["remark"] = p.remark;
  if (!stored) {
    id = newId(now);
    call.conn.execute(
        "INSERT INTO printer (company_id, _id, name, type, state, server_url, device_id, "
        "device_key, doc, create_time, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {company, id, p.name, p.type, p.state, p.serverUrl, p.deviceId, p.deviceKey, doc.dump(),
         now, now});
    return {{"_id", id}};
  }
  // The page never holds the stored key: an empty one leaves it as it is.
  call.conn.execute(
      "UPDATE printer SET name = ?, type = ?, state = ?, server_url = ?, device_id = ?, "
      "device_key = CASE WHEN ? = '' THEN device_key ELSE ? END, doc = ?, update_time = ? "
      "WHERE company_id = ? AND _id = ?",
      {p.name, p.type, p.state, p.serverUrl, p.deviceId, p.deviceKey, p.deviceKey, doc.dump(), now,
       company, id});
  return {{"_id", id}};
}

json deletePrinter(Call& call) {
  auto id = actions::textField(call.data, "printerId");
  if (isBuiltin(id)) throw err::refused("内置打印机不能删除");
  if (call.conn.execute("DELETE FROM printer WHERE company_id = ? AND _id = ?",
                        {call.member->companyId, id}) == 0)
    throw err::refused("打印机不存在");
  return nullptr;
}

// The vendor prints a code on the device, to be typed into the printer's record.
json getPrinterVerifyCode(Call& call, const CodePrinter& print) {
  auto form = call.data.is_object() ? call.data.value("data", json()) : json();
  auto deviceId =
      limitedText(form.is_object() ? form : json::object(), "deviceId", 100, "设备编号");
  if (deviceId.empty()) throw err::badParam("请先填写设备编号");
  VerifyCodes::issue(call.conn, call.member->companyId, deviceId, call.services.clock.nowMs(),
                     print);
  return nullptr;
}

}  // namespace

void registerPrinterActions(actions::ActionTable& table, CodePrinter printCode) {
  using actions::Tx;
  table.add("system/printer/listPrinter", actions::anyMember(), Tx::Read, listPrinter);
  table.add("system/printer/getPrinter", actions::anyMember(), Tx::Read, getPrinter);
  table.add("system/printer/savePrinter", actions::adminOnly(), Tx::Write, savePrinter);
  table.add("system/printer/deletePrinter", actions::adminOnly(), Tx::Write, deletePrinter);
  table.add("system/printer/getPrinterVerifyCode", actions::adminOnly(), Tx::Write,
            [printCode = std::move(printCode)](Call& call) {
              return getPrinterVerifyCode(call, printCode);
            });
}

}  // namespace pelor::printing
