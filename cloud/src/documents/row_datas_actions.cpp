// dynamic/getRowDatas (pelor-common): the computed columns the page has no function for,
// evaluated with the expression language in the order their fields depend on each other.
#include <algorithm>
#include <unordered_map>

#include "actions/params.h"
#include "core/errors.h"
#include "core/money.h"
#include "documents/documents_actions.h"
#include "documents/expression.h"

namespace pelor::documents {
namespace {

using actions::Call;
using nlohmann::json;

constexpr std::size_t kMaxColumns = 100;

struct Column {
  std::string name, label, args;
};

BizError columnError(const Column& c, const std::string& what) {
  return err::refused("字段[" + c.label + "]，计算错误：" + what);
}

std::vector<Column> columnsOf(const json& data) {
  auto list = actions::listField(data, "columns");
  if (list.size() > kMaxColumns) throw err::badParam("参数格式错误: columns");
  std::vector<Column> out;
  for (const auto& c : list) {
    if (!c.is_object()) throw err::badParam("参数格式错误: columns");
    Column col{actions::textField(c, "name"), actions::textField(c, "label"),
               actions::textField(c, "valueArgs")};
    if (col.label.empty()) col.label = col.name;
    out.push_back(std::move(col));
  }
  return out;
}

// Columns in an order where each comes after the columns whose fields it reads; a cycle is
// refused, naming a column on it.
std::vector<const Column*> ordered(const std::vector<Column>& cols) {
  std::unordered_map<std::string, const Column*> byName;
  for (const auto& c : cols) byName[c.name] = &c;
  std::unordered_map<const Column*, int> mark;  // 0 new, 1 on the path, 2 done
  std::vector<const Column*> out;
  std::function<void(const Column*)> visit = [&](const Column* c) {
    if (mark[c] == 2) return;
    if (mark[c] == 1) throw columnError(*c, "循环引用");
    mark[c] = 1;
    for (const auto& field : expressionFields(c->args))
      if (auto it = byName.find(field); it != byName.end() && it->second != c) visit(it->second);
    mark[c] = 2;
    out.push_back(c);
  };
  for (const auto& c : cols) visit(&c);
  return out;
}

json getRowDatas(Call& call) {
  auto row = call.data.value("row", json::object());
  if (!row.is_object()) throw err::badParam("参数格式错误: row");
  auto cols = columnsOf(call.data);
  std::unordered_map<std::string, json> values;
  for (const auto* c : ordered(cols)) {
    json value = "";
    if (!c->args.empty()) {
      auto v = evaluateExpression(c->args, row);
      if (!v) throw columnError(*c, c->args);
      value = money::toJson(*v, 3);
    }
    if (!c->name.empty()) row[c->name] = value;
    values[c->name] = value;
  }
  json out = json::array();
  for (const auto& c : cols) out.push_back({{"name", c.name}, {"value", values[c.name]}});
  return out;
}

}  // namespace

void registerCommonFunctionActions(actions::ActionTable& table) {
  table.add("dynamic/getRowDatas", actions::anyMember(), actions::Tx::Read, getRowDatas);
}

}  // namespace pelor::documents
