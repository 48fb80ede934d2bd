#pragma once
// Action table of the stock area.
#include "actions/action_table.h"

namespace pelor::stock {

void registerStockActions(actions::ActionTable& table);

}  // namespace pelor::stock
