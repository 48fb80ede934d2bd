#pragma once
// Cash and bank accounts: the preset accounts every company starts with, balances summed from
// the money ledger (`account_flow`), and the finance/account/* actions.
#include <cstdint>
#include <string>

#include "actions/action_table.h"
#include "store/database.h"

namespace pelor::finance {

// "10"–"14" and "19", marked preset; safe to run again.
void seedPresetAccounts(store::Connection& conn, const std::string& companyId, int64_t nowMs);

// Money moved through an account (tenths of a fen), in and out; documents book through here.
struct Movement {
  std::string accountCode;
  std::string sourceType;  // "correction", later the settlement kinds
  std::string sourceId;
  int64_t receipt = 0;
  int64_t payment = 0;
  std::string docText = "{}";
  std::string userId, userName;
};
void bookMovement(store::Connection& conn, const std::string& companyId, const Movement& m,
                  int64_t nowMs);
// The company's turn for account movements, to name when an action is registered
// (actions::Counters): calls that book or reverse movements (approvals and voids of money
// documents, balance corrections) queue for it on PostgreSQL instead of colliding on the
// movements' sequence and running again.
std::string ledgerTurn();

void registerFinanceActions(actions::ActionTable& table);

}  // namespace pelor::finance
