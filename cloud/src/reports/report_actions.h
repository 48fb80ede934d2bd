#pragma once
// Action table of the reports area: the sales report and the home page's figures.
#include "actions/action_table.h"

namespace pelor::reports {

void registerReportActions(actions::ActionTable& table);
// Pieces of it, one file each.
void registerSalesReportActions(actions::ActionTable& table);
void registerHomeStatsActions(actions::ActionTable& table);

}  // namespace pelor::reports
