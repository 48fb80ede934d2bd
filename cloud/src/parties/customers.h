#pragma once
// Customer records as the actions and the import share them: who may see and change whom,
// writing a checked record, reading records back with their groups, tags and balances.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "actions/action_table.h"
#include "parties/party_record.h"

namespace pelor::parties {

struct CustomerInput {
  PartyForm form;
  int64_t saleGrade = 0;
  int64_t discountRate = 1000;  // hundredths: 10 = no discount
  std::string ownerMid;         // create_mid
  std::vector<std::string> catePath;
};

// Refuses unless the caller may change this customer's record (own, `update-store-all`, admin).
void checkMayChange(const actions::Call& call, const std::string& ownerMid);
// The owner a save may set: admins choose any member, everyone else keeps the current owner
// (or becomes the owner of a new customer).
std::string ownerFor(const actions::Call& call, const std::string& wanted,
                     const std::string& current);
// Whether `id` is a live customer the caller may see (own, or `query-store-all`).
bool customerVisible(const actions::Call& call, const std::string& id);
// The name of a live customer the caller may see; refuses "客户不存在" for any other id. Every
// record made for a customer (documents, receipts, stock and money records) names one of these.
std::string visibleCustomerName(actions::Call& call, const std::string& id);
// The read visibleCustomerName makes, for a caller that sends it ahead (see
// store::Connection::readAhead).
store::Statement customerRead(const actions::Call& call, const std::string& id);

// Inserts (empty id) or updates; answers the id. The code must already be checked.
std::string writeCustomer(store::Connection& conn, const std::string& companyId,
                          const std::string& id, const CustomerInput& in, int64_t nowMs);
// Live customers the caller may see, filtered as the list is; the SQL selects `p.*` from store p.
Filter customerFilter(actions::Call& call);
// With `ledgers` each record carries its balances (`account`), without them none.
std::vector<nlohmann::json> readCustomers(actions::Call& call, const store::Rows& rows,
                                          const BalanceSources* ledgers);

}  // namespace pelor::parties
