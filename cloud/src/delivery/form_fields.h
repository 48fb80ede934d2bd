#pragma once
// Reading the delivery pages' forms: bounded texts, weights and volumes, and the address blocks
// of a receiver and a sender. A field of the wrong type or size is refused, never cut.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace pelor::delivery {

// The trimmed text at `key` ("" when absent), refused past `max` characters or with control
// characters.
std::string boundedText(const nlohmann::json& form, const char* key, std::size_t max);
// A weight (kg) or volume (m³) at `key` in thousandths: at least 0, at most 1,000,000.
int64_t thousandths(const nlohmann::json& form, const char* key, int64_t fallback);
// The list of picture addresses at `key`: at most `max` texts.
nlohmann::json pictureList(const nlohmann::json& form, const char* key, std::size_t max);

// A party of a shipment (`rec_man`, `send_man`): name, contact, telephone, mobile, address,
// regions and regioncode as sent, with `addressfull` composed from the regions and address.
nlohmann::json addressBlock(const nlohmann::json& value, const char* key);
// What a receiver must hold before it ships; refuses with the first thing missing.
void requireReceiver(const nlohmann::json& block);
// "省 市 区 详细地址".
std::string composeAddress(const nlohmann::json& regions, const std::string& address);

}  // namespace pelor::delivery
