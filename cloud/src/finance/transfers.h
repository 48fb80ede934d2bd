#pragma once
// Transfers between accounts (finance/transfer/*): made at state 0, booked at approval as two
// system records (out 71, in 70) with the fee on the side that bears it, undone by a void.
#include "actions/action_table.h"

namespace pelor::finance {

void registerTransferActions(actions::ActionTable& table);

}  // namespace pelor::finance
