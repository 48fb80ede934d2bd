#pragma once
// Action table of the printing area: printer records and the company's print templates.
#include "actions/action_table.h"

namespace pelor::printing {

void registerPrintingActions(actions::ActionTable& table);
// Pieces of it, one file each: printers (printer_actions.cpp), templates (template_actions.cpp).
void registerPrinterActions(actions::ActionTable& table);
void registerTemplateActions(actions::ActionTable& table);

}  // namespace pelor::printing
