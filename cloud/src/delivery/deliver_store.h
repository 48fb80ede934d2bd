#pragma once
// Delivery orders and their waybills in the store: finding a live order, who may see it,
// writing a new one with its number, moving its state, and reading it back in the page's shape
// (weight and volume as kg and m³, the express fee in fen, the live waybills as `express_rets`).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "actions/action_table.h"
#include "delivery/deliver_rules.h"
#include "store/database.h"

namespace pelor::delivery {

inline constexpr const char* kMissing = "单据不存在";
inline constexpr const char* kChanged = "单据状态已变更，请刷新";

// The live order named by `data.ordersId` (or `id`) that the caller may see; refuses otherwise.
store::Row requireDeliver(actions::Call& call);
store::Row requireDeliver(actions::Call& call, const std::string& id);
std::optional<store::Row> findDeliver(store::Connection& conn, const std::string& companyId,
                                      const std::string& id);
// Without "query-orders-all" a member sees and acts on only the orders they made.
bool visibleTo(const actions::Call& call, const store::Row& row);
// The same rule as a condition on `deliver_orders d` for lists, its parameter appended.
std::string visibilityCondition(const actions::Call& call, store::Params& params);

Actor actorOf(const actions::Call& call, const store::Row& row);
// The rule's decision for the order, the state of an express record's sale included; refuses
// when it does not allow the act.
Decision decideFor(actions::Call& call, DeliverAct act, const store::Row& row);

// A new delivery order; the server fills the number, the maker and the times.
struct NewDeliver {
  std::string source = "custom";  // custom, sales, express-record
  int state = 0;
  int64_t ordersDate = 0;
  std::string relType, relId, relNo, recId;
  int64_t weight = 0, volume = 0;  // thousandths of kg and m³
  std::string expressCode, expressName, expressNo;
  int64_t feeMoney = 0;  // tenths of a fen
  int feePaytype = 1;
  nlohmann::json doc = nlohmann::json::object();  // rec_man, send_man, goods, remark, imgs
};
std::string insertDeliver(actions::Call& call, const NewDeliver& in);

// Moves the order by a compare-and-set on its state; refuses when it moved meanwhile.
void moveDeliver(actions::Call& call, const store::Row& row, int to,
                 const std::string& extraSets = "", store::Params extra = {});

struct WaybillEntry {
  std::string id, cpCode, cpName, waybillCode;
  nlohmann::json printData;
};
std::vector<WaybillEntry> liveWaybills(store::Connection& conn, const std::string& companyId,
                                       const std::string& ordersId);
// A waybill as the page knows it: { cpCode, cpName, waybillCode[, printData] }.
nlohmann::json waybillJson(const WaybillEntry& w, bool withPrintData);

nlohmann::json deliverJson(store::Connection& conn, const store::Row& row, bool full);

}  // namespace pelor::delivery
