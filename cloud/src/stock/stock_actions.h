#pragma once
// Action table of the stock area.
#include "actions/action_table.h"

namespace pelor::stock {

void registerStockActions(actions::ActionTable& table);
// Pieces of the stock area's table, each registered by registerStockActions.
void registerStockGoodsActions(actions::ActionTable& table);
void registerStockWarningActions(actions::ActionTable& table);
void registerTransferActions(actions::ActionTable& table);
void registerInvetakActions(actions::ActionTable& table);

}  // namespace pelor::stock
