// system/printer/listTemplate: the company's own print templates, which the print preview offers
// beside the built-in papers. Without paging fields every template is answered (the printer store
// keeps them all); with `pageNo` one page as { data, total }.
#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "printing/printing_actions.h"
#include "printing/record_list.h"

namespace pelor::printing {
namespace {

using actions::Call;
using nlohmann::json;

json rowJson(const store::Row& r) {
  auto doc = actions::docOf(r.text("doc"));
  auto field = [&](const char* key, json fallback) {
    auto value = doc.find(key);
    return value != doc.end() && value->type() == fallback.type() ? *value : fallback;
  };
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

json listTemplate(Call& call) {
  auto from = actions::textField(call.data, "from");
  if (!from.empty() && from != "custom") throw err::badParam("参数格式错误: from");
  return listRecords(call,
                     {"print_template",
                      "_id, name, orders_type, state, type, size_type, industry, doc, create_time",
                      "",
                      {},
                      rowJson});
}

}  // namespace

void registerTemplateActions(actions::ActionTable& table) {
  table.add("system/printer/listTemplate", actions::anyMember(), actions::Tx::Read, listTemplate);
}

}  // namespace pelor::printing
