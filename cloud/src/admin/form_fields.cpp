/*
 * Reads the administration forms into checked values. Each helper throws a bad-parameter error
 * carrying the page's own message at the first value that does not fit. boundedText trims before
 * checking length, textList drops repeats, and formOf returns the nested form object that the
 * other two read from.
 */
#include "admin/form_fields.h"

#include <algorithm>

#include "actions/params.h"
#include "core/errors.h"
#include "core/text.h"

namespace pelor::admin {

std::string boundedText(const nlohmann::json& form, const char* key, std::size_t min,
                        std::size_t max, const std::string& emptyMessage,
                        const std::string& lengthMessage) {
  // Trimming comes first, so " ab " is checked as 2 characters.
  auto value = text::trim(actions::textField(form, key));
  if (value.empty() && !emptyMessage.empty()) throw err::badParam(emptyMessage);
  // An empty value passes only with no empty message and min 0. With min above 0 it falls through
  // to the length check.
  if (value.empty() && min == 0) return value;
  if (!text::isCleanName(value, min, max)) throw err::badParam(lengthMessage);
  return value;
}

std::vector<std::string> textList(const nlohmann::json& form, const char* key, std::size_t max) {
  auto list = actions::listField(form, key);
  // The max is checked on the raw list, before repeats are dropped.
  if (list.size() > max) throw err::badParam(std::string("参数格式错误: ") + key);
  std::vector<std::string> out;
  for (const auto& item : list) {
    if (!item.is_string() || item.get_ref<const std::string&>().size() > 64)
      throw err::badParam(std::string("参数格式错误: ") + key);
    const auto& value = item.get_ref<const std::string&>();
    // Repeats are dropped and the first occurrence keeps its place.
    if (std::find(out.begin(), out.end(), value) == out.end()) out.push_back(value);
  }
  return out;
}

const nlohmann::json& formOf(const nlohmann::json& data, const char* key) {
  auto it = data.find(key);
  if (it == data.end() || !it->is_object())
    throw err::badParam(std::string("参数格式错误: ") + key);
  return *it;
}

}  // namespace pelor::admin
