#include "actions/params.h"

#include "core/errors.h"

namespace pelor::actions {

std::string textField(const nlohmann::json& data, const char* key) {
  if (!data.is_object()) return {};
  auto it = data.find(key);
  if (it == data.end() || it->is_null()) return {};
  if (!it->is_string()) throw err::badParam(std::string("参数格式错误: ") + key);
  return it->get<std::string>();
}

bool flagField(const nlohmann::json& data, const char* key) {
  if (!data.is_object()) return false;
  auto it = data.find(key);
  if (it == data.end() || it->is_null()) return false;
  if (!it->is_boolean()) throw err::badParam(std::string("参数格式错误: ") + key);
  return it->get<bool>();
}

}  // namespace pelor::actions
