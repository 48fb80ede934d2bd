/*
 * Copies a party's details from the page's JSON into a fresh object, one declared field at a time.
 * Texts go through boundedText with a length cap per key, and numbers go through keepNumber.
 * Regions and the map position have their own helpers. Any other key is dropped, and a mistyped or
 * over-long field is refused with badParam naming its key.
 */
#include "documents/party_snapshot.h"

#include <string>
#include <utility>

#include "actions/params.h"
#include "core/errors.h"
#include "core/text.h"

namespace pelor::documents {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxRegions = 4;

BizError wrongType(const std::string& key) { return err::badParam("参数格式错误: " + key); }

std::string boundedText(const json& from, const char* key, std::size_t max) {
  auto value = actions::textField(from, key);
  // Length counts UTF-8 characters, not bytes.
  if (text::utf8Length(value) > max) throw wrongType(key);
  return value;
}

void keepNumber(const json& from, const char* key, json& out) {
  auto it = from.find(key);
  // An absent or null number is left out rather than stored.
  if (it == from.end() || it->is_null()) return;
  if (!it->is_number()) throw wrongType(key);
  out[key] = *it;
}

json regionsOf(const json& from) {
  auto list = actions::listField(from, "regions");
  if (list.size() > kMaxRegions) throw wrongType("regions");
  json out = json::array();
  for (const auto& region : list)
    out.push_back(boundedText(json{{"regions", region}}, "regions", 50));
  return out;
}

// The map position a phone scan gives: coordinates and the place's address and name.
json positionOf(const json& from) {
  auto it = from.find("localtion");
  // Called only when the key is present; a null position becomes an empty object.
  if (it->is_null()) return json::object();
  if (!it->is_object()) throw wrongType("localtion");
  json out = json::object();
  keepNumber(*it, "latitude", out);
  keepNumber(*it, "longitude", out);
  for (const char* key : {"address", "name"})
    if (it->contains(key)) out[key] = boundedText(*it, key, 200);
  return out;
}

}  // namespace

json partyAddress(const json& value) {
  if (!value.is_object()) throw wrongType("bizInfo");
  static constexpr std::pair<const char*, std::size_t> kTexts[] = {
      {"contact", 50}, {"telephone", 32}, {"address", 200}, {"regioncode", 12}};
  json out = json::object();
  for (const auto& [key, max] : kTexts)
    if (value.contains(key)) out[key] = boundedText(value, key, max);
  if (value.contains("regions")) out["regions"] = regionsOf(value);
  if (value.contains("localtion")) out["localtion"] = positionOf(value);
  return out;
}

json partySnapshot(const json& value) {
  auto out = partyAddress(value);
  keepNumber(value, "sale_grade", out);
  keepNumber(value, "sale_discount_rate", out);
  return out;
}

}  // namespace pelor::documents
