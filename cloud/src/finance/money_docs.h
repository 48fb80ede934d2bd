#pragma once
// What transfers and income/expense records share: who may void them, whose records a member
// sees, and the checked reading of their dates, amounts, remarks and voucher images.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "actions/action_table.h"

namespace pelor::finance {

// Admin at any state; the maker while 0; `deleteCode`, "approve-orders-all" or
// "delete-orders-all" while 0 or 1. Refuses otherwise.
void requireVoidRight(const actions::Call& call, int64_t state, const std::string& makerUid,
                      const std::string& deleteCode);
// The kind's approve right or "approve-orders-all" (a member right, not an action code).
void requireApproveRight(const actions::Call& call, const std::string& approveCode);
// Without "query-orders-all" a member reads only the records they made.
bool seesAll(const actions::Call& call);

// A time in ms, given as a number or numeric text; `missing` is the refusal when absent.
int64_t msField(const nlohmann::json& data, const char* key, const char* missing);
// Fen on the wire → stored tenths; absent or "" counts as 0.
int64_t storedMoney(const nlohmann::json& data, const char* key);
std::string boundedText(const nlohmann::json& data, const char* key, std::size_t max,
                        const char* label);
// At most three image addresses.
nlohmann::json vouchersOf(const nlohmann::json& data);

}  // namespace pelor::finance
