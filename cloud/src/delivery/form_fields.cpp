/*
 * Validates delivery form fields read from JSON. Each reader throws a bad-parameter error naming
 * the key rather than cutting or clamping the value. addressBlock builds a party's block from
 * bounded texts and composeAddress. requireReceiver then checks that block for what a shipment
 * needs.
 */
#include "delivery/form_fields.h"

#include "actions/params.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"

namespace pelor::delivery {

using nlohmann::json;

std::string boundedText(const json& form, const char* key, std::size_t max) {
  // Trimming happens first, so surrounding spaces do not count toward max, which is measured in
  // UTF-8 characters.
  auto value = text::trim(actions::textField(form, key));
  if (text::utf8Length(value) > max || text::hasControlCharacters(value))
    throw err::badParam(std::string("参数格式错误: ") + key);
  return value;
}

int64_t thousandths(const json& form, const char* key, int64_t fallback) {
  // An absent, null or empty-string value takes the fallback. The upper bound of 1,000,000,000
  // thousandths is 1,000,000 kg or m³.
  if (!form.is_object() || !form.contains(key) || form[key].is_null() || form[key] == "")
    return fallback;
  auto value = money::fromJson(form[key], 3);
  if (!value || *value < 0 || *value > 1'000'000'000)
    throw err::badParam(std::string("参数格式错误: ") + key);
  return *value;
}

json pictureList(const json& form, const char* key, std::size_t max) {
  auto list = actions::listField(form, key);
  if (list.size() > max) throw err::badParam(std::string("最多上传") + std::to_string(max) + "张");
  json out = json::array();
  for (const auto& url : list) {
    // Each entry must be a string of at most 1000 bytes, since size() counts bytes rather than
    // characters.
    if (!url.is_string() || url.get<std::string>().size() > 1000 ||
        !text::validUtf8(url.get<std::string>()) ||
        text::hasControlCharacters(url.get<std::string>()))
      throw err::badParam(std::string("参数格式错误: ") + key);
    out.push_back(url);
  }
  return out;
}

std::string composeAddress(const json& regions, const std::string& address) {
  std::string out;
  // Empty and non-string regions are skipped, and parts are joined by single spaces. For example,
  // ["A", "", "B"] with address "C" gives "A B C".
  for (const auto& region : regions)
    if (region.is_string() && !region.get<std::string>().empty())
      out += (out.empty() ? "" : " ") + region.get<std::string>();
  if (!address.empty()) out += (out.empty() ? "" : " ") + address;
  return out;
}

json addressBlock(const json& value, const char* key) {
  // A null block becomes an empty object, so an omitted party passes here and is caught only by
  // requireReceiver.
  if (value.is_null()) return json::object();
  if (!value.is_object()) throw err::badParam(std::string("参数格式错误: ") + key);
  json block = {{"name", boundedText(value, "name", 50)},
                {"contact", boundedText(value, "contact", 32)},
                {"telephone", boundedText(value, "telephone", 32)},
                {"mobile", boundedText(value, "mobile", 32)},
                {"address", boundedText(value, "address", 200)},
                {"regioncode", boundedText(value, "regioncode", 12)}};
  auto regions = actions::listField(value, "regions");
  if (regions.size() > 4) throw err::badParam(std::string("参数格式错误: ") + key);
  block["regions"] = json::array();
  for (const auto& region : regions) {
    if (!region.is_string()) throw err::badParam(std::string("参数格式错误: ") + key);
    // Each region is wrapped in a one-key object so boundedText can trim it and bound it to 32
    // characters like the other fields.
    block["regions"].push_back(boundedText(json{{"regions", region}}, "regions", 32));
  }
  block["addressfull"] = composeAddress(block["regions"], block["address"]);
  return block;
}

void requireReceiver(const json& block) {
  // Checks run in this order and stop at the first failure. Either phone number is enough.
  if (block.value("contact", "").empty()) throw err::refused("联系人不能为空");
  if (block.value("telephone", "").empty() && block.value("mobile", "").empty())
    throw err::refused("联系电话不能为空");
  if (block.value("regions", json::array()).empty()) throw err::refused("请选择所属地区");
  if (block.value("address", "").empty()) throw err::refused("联系地址不能为空");
}

}  // namespace pelor::delivery
