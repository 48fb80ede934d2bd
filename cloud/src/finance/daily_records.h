#pragma once
// Daily income and expense (finance/dailyacc/*): records of type 51/50 booked against a subject
// of their direction, and the system records (60 corrections, 70/71 transfer legs) filed beside
// them, which are made approved and can only be undone through what made them.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "actions/action_table.h"
#include "store/database.h"

namespace pelor::finance {

struct SystemRecord {
  int64_t settleType = 0;  // 60, 70 or 71
  std::string accountCode, accountName;
  int64_t ordersDate = 0;
  int64_t actual = 0, fee = 0;                 // tenths of a fen; `actual` is signed for 60
  int64_t receipt = 0, payment = 0;            // what the account moves
  std::string parentId, parentType, parentNo;  // the transfer of a leg
  std::string remark;
  std::string sourceType = "dailyIncpay";
  nlohmann::json movementDoc = nlohmann::json::object();
  std::string userId, userName;
};
// Writes the record (state 1, preset) and books its account movement; answers its id.
std::string bookSystemRecord(store::Connection& conn, const std::string& companyId,
                             const SystemRecord& r, int64_t nowMs);

void registerDailyRecordActions(actions::ActionTable& table);

}  // namespace pelor::finance
