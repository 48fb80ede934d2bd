// system/printer/doPrint and the other calls about a cloud printer's work: the page hands each
// job of a Cainiao cloud printer or a second-vendor printer box to the back end, which passes it
// to the vendor (the stand-in of cloud_vendor.h) and records it. A job is checked before it is
// taken: an enabled cloud printer of the company, one of its devices, documents of the job's
// kind; the document count stored is the one counted here. A job sent again under the same task
// id is answered without printing twice.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "printing/cloud_vendor.h"
#include "printing/printing_actions.h"
#include "services/services.h"

namespace pelor::printing {
namespace {

using actions::Call;
using nlohmann::json;

// Limits on one job: at most 100 documents, and a task id of at most 64 bytes (string size, not
// characters).
constexpr std::size_t kMaxDocuments = 100;
constexpr std::size_t kMaxTaskId = 64;
// getPrinterTasks answers at most this many jobs, newest first, with no paging.
constexpr int64_t kMaxJobsListed = 500;

// What doPrint needs from a cloud printer row; for the lk-cloud-print kind, deviceId names the
// box, whose own devices boxDevices lists.
struct CloudPrinter {
  std::string id, type, deviceId;
  bool box() const { return type == "lk-cloud-print"; }
};

// Loads the caller's company's printer named by printerId, whatever its state or type; an id of
// another company is refused just like a missing one.
store::Row printerRow(Call& call) {
  auto id = actions::textField(call.data, "printerId");
  auto row = call.conn.queryOne(
      "SELECT _id, type, state, device_id FROM printer WHERE company_id = ? AND _id = ?",
      {call.member->companyId, id});
  if (!row) throw err::refused("打印机不存在");
  return *row;
}

// Narrows printerRow to what a job may use: state 1 and type cn-cloud-print or lk-cloud-print; any
// other stored type, such as cloud or cn-print, is refused.
CloudPrinter enabledCloudPrinter(Call& call) {
  auto row = printerRow(call);
  if (row.integer("state") != 1) throw err::refused("打印机已停用");
  CloudPrinter printer{row.text("_id"), row.text("type"), row.text("device_id")};
  if (printer.type != "cn-cloud-print" && printer.type != "lk-cloud-print")
    throw err::refused("该打印机不是云打印机");
  return printer;
}

// Only the alphabet is checked: any non-empty run of letters, digits, '+', '/' and '=' passes.
bool isBase64(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '/' || c == '=';
  });
}

// Reads a string member and refuses with label when it is absent or not a string; a non-object
// gives end(), so it falls into the same refusal.
std::string textAt(const json& object, const char* key, const char* label) {
  auto value = object.is_object() ? object.find(key) : object.end();
  if (value == object.end() || !value->is_string())
    throw err::badParam(std::string("参数格式错误: ") + label);
  return value->get<std::string>();
}

// The bytes of one document, after checking its shape for the job's kind and printer.
std::size_t documentBytes(const json& document, const std::string& printType, bool box) {
  if (!document.is_object()) throw err::badParam("参数格式错误: documents");
  // Image jobs: a box reads content.image, any other cloud printer reads content itself; the bytes
  // counted are the base64 text's length, e.g. 4 characters for 3 image bytes.
  if (printType == "imagePrint") {
    auto image = box ? textAt(document.value("content", json()), "image", "content.image")
                     : textAt(document, "content", "content");
    if (!isBase64(image)) throw err::badParam("参数格式错误: content");
    return image.size();
  }
  // Waybills: the courier platform's print data and the address of its template.
  if (box) throw err::badParam("该打印机不支持快递面单");
  auto printData = document.value("printData", json());
  // A waybill's bytes are both strings' lengths together, e.g. 1000 characters of data plus a
  // 40-character template URL count 1040.
  return textAt(printData, "data", "printData.data").size() +
         textAt(printData, "templateUrl", "printData.templateUrl").size();
}

// The device the job names: the printer's own, or one of the box's.
std::string jobDevice(const json& job, const CloudPrinter& printer) {
  // A plain cloud printer has one device: a named deviceId must be that one, and an absent or
  // empty one means it.
  if (!printer.box()) {
    auto named = actions::textField(job, "deviceId");
    if (!named.empty() && named != printer.deviceId) throw err::refused("打印设备不存在");
    return printer.deviceId;
  }
  auto options = job.value("options", json::object());
  if (!options.is_object()) throw err::badParam("参数格式错误: options");
  auto named = actions::textField(options, "deviceId");
  // A box takes options.deviceId first and falls back to job.deviceId.
  if (named.empty()) named = actions::textField(job, "deviceId");
  auto devices = boxDevices(printer.deviceId);
  auto device = std::find_if(devices.begin(), devices.end(),
                             [&](const json& d) { return d["name"] == named; });
  // The name must match one of the box's devices, and a given devicePort must also equal that
  // device's port.
  auto port = actions::textField(options, "devicePort");
  if (device == devices.end() || (!port.empty() && (*device)["port"] != port))
    throw err::refused("打印设备不存在");
  // For a box the recorded device is the device name, not the box's own id.
  return named;
}

// Checks the whole job before reading print_job, so a resent task must still be valid; then a job
// already recorded under the same company, printer and task id answers it, and only a new task id
// adds a row.
json doPrint(Call& call) {
  auto printer = enabledCloudPrinter(call);
  // The job sits under data; a non-object body or data member is refused.
  auto job = call.data.is_object() ? call.data.value("data", json()) : json();
  if (!job.is_object()) throw err::badParam("参数格式错误: data");
  auto taskId = actions::textField(job, "taskId");
  // Task ids are 1 to 64 bytes with no control characters; with company and printer they key the
  // resend lookup and the table's unique constraint.
  if (taskId.empty() || taskId.size() > kMaxTaskId || text::hasControlCharacters(taskId))
    throw err::badParam("参数格式错误: taskId");
  auto printType = actions::textField(job, "printType");
  if (printType != "imagePrint" && printType != "templatePrint")
    throw err::badParam("参数格式错误: printType");
  auto documents = actions::listField(job, "documents");
  if (documents.empty() || documents.size() > kMaxDocuments)
    throw err::badParam("参数格式错误: documents");
  // Only a whole job is accepted: firstDocumentNumber must be 1 and totalDocumentCount must equal
  // the documents sent, each defaulting to that value when absent; e.g. 3 documents with
  // totalDocumentCount 5 are refused.
  if (actions::integerField(job, "firstDocumentNumber", 1) != 1 ||
      actions::integerField(job, "totalDocumentCount", static_cast<int64_t>(documents.size())) !=
          static_cast<int64_t>(documents.size()))
    throw err::badParam("参数格式错误: totalDocumentCount");
  std::size_t bytes = 0;
  // documentBytes also refuses a malformed document, so one bad document rejects the whole job
  // before anything is stored.
  for (const auto& document : documents) bytes += documentBytes(document, printType, printer.box());
  // The device is resolved after the documents, so a document error is reported ahead of a device
  // error.
  auto deviceId = jobDevice(job, printer);

  const auto& company = call.member->companyId;
  auto sent = call.conn.queryOne(
      "SELECT _id FROM print_job WHERE company_id = ? AND printer_id = ? AND task_id = ?",
      {company, printer.id, taskId});
  // A resend answers the first job's _id whatever documents or device it now carries, and inserts
  // nothing.
  if (sent) return {{"taskId", taskId}, {"_id", sent->text("_id")}};
  auto now = call.services.clock.nowMs();
  // The id is made by newId from the same clock reading stored as create_time.
  auto id = newId(now);
  // document_count is the count checked here rather than a client-given total; bytes is the sum
  // from documentBytes.
  call.conn.execute(
      "INSERT INTO print_job (company_id, _id, printer_id, task_id, print_type, device_id, "
      "document_count, bytes, create_uid, create_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {company, id, printer.id, taskId, printType, deviceId, static_cast<int64_t>(documents.size()),
       static_cast<int64_t>(bytes), call.userId(), now});
  return {{"taskId", taskId}, {"_id", id}};
}

// "YYYY-MM-DD HH:mm:ss" in company time; `fallback` when empty.
int64_t timeField(const json& range, const char* key, int64_t fallback) {
  auto text = actions::textField(range, key);
  if (text.empty()) return fallback;
  // Only the time of day is parsed here: the text must be 19 characters with a space at index 10,
  // and sscanf must fill exactly three fields; any trailing character fills tail, makes the count
  // 4 and is refused.
  unsigned h = 0, m = 0, s = 0;
  char tail = 0;
  if (text.size() != 19 || text[10] != ' ' ||
      std::sscanf(text.c_str() + 11, "%2u:%2u:%2u%c", &h, &m, &s, &tail) != 3 || h > 23 || m > 59 ||
      s > 59)
    throw err::badParam(std::string("参数格式错误: ") + key);
  // The date part goes to companyDayStart and the time is added in ms, e.g. 08:30:15 adds
  // ((8*60+30)*60+15)*1000 = 30,615,000.
  return actions::companyDayStart(text.substr(0, 10)) + ((h * 60 + m) * 60 + s) * 1000;
}

// Lists jobs of any of the company's printers, enabled or not, between startTime and endTime
// inclusive; a missing bound leaves that side open at 0 or INT64_MAX.
json getPrinterTasks(Call& call) {
  auto printer = printerRow(call);
  // The range sits under data; no data counts as an empty range, while a non-object data is
  // refused.
  auto range = call.data.is_object() ? call.data.value("data", json::object()) : json::object();
  if (!range.is_object()) throw err::badParam("参数格式错误: data");
  auto from = timeField(range, "startTime", 0);
  auto to = timeField(range, "endTime", INT64_MAX);
  auto rows = json::array();
  for (const auto& r : call.conn.query(
           "SELECT _id, task_id, print_type, device_id, document_count, create_uid, create_time "
           "FROM print_job WHERE company_id = ? AND printer_id = ? AND create_time >= ? AND "
           "create_time <= ? ORDER BY create_time DESC, _id DESC LIMIT ?",
           {call.member->companyId, printer.text("_id"), from, to, kMaxJobsListed}))
    rows.push_back({{"_id", r.text("_id")},
                    {"taskId", r.text("task_id")},
                    {"printType", r.text("print_type")},
                    {"deviceId", r.text("device_id")},
                    {"documentCount", r.integer("document_count")},
                    {"create_uid", r.text("create_uid")},
                    {"create_time", r.integer("create_time")}});
  return rows;
}

// Only confirms that the printer belongs to the caller's company; the answer carries no settings.
json getPrinterConfig(Call& call) {
  printerRow(call);
  return json::object();
}

json getPrinterDevices(Call& call) {
  auto printer = printerRow(call);
  // State is not checked here; any type but lk-cloud-print answers an empty array.
  if (printer.text("type") != "lk-cloud-print") return json::array();
  return boxDevices(printer.text("device_id"));
}

}  // namespace

const std::vector<std::string>& printingCodes() {
  // Seven document print codes; the static vector is built once and shared by every caller.
  static const std::vector<std::string> codes = {"sales-orders-print",    "sales-refund-print",
                                                 "purchase-orders-print", "purchase-refund-print",
                                                 "receipt-orders-print",  "payment-orders-print",
                                                 "deliver-orders-print"};
  return codes;
}

// Passes when the member holds any one of the printing codes.
actions::Rule anyPrinting() { return actions::anyOf(printingCodes()); }

const std::vector<std::string>& printerReachCodes() {
  // Built once from printingCodes plus deliver-template-create, eight codes in all.
  static const auto codes = [] {
    auto all = printingCodes();
    all.push_back("deliver-template-create");
    return all;
  }();
  return codes;
}

void registerPrintJobActions(actions::ActionTable& table) {
  using actions::Tx;
  // Only doPrint writes; listing jobs needs a printing code, the config any member, and the
  // devices a printer-reach code.
  table.add("system/printer/doPrint", anyPrinting(), Tx::Write, doPrint);
  table.add("system/printer/getPrinterTasks", anyPrinting(), Tx::Read, getPrinterTasks);
  table.add("system/printer/getPrinterConfig", actions::anyMember(), Tx::Read, getPrinterConfig);
  table.add("system/printer/getPrinterDevices", actions::anyOf(printerReachCodes()), Tx::Read,
            getPrinterDevices);
}

}  // namespace pelor::printing
