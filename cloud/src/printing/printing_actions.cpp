/*
 * Registers the printing area's three action groups into one table, handing printCode to the
 * printer records.
 */
#include "printing/printing_actions.h"

namespace pelor::printing {

void registerPrintingActions(actions::ActionTable& table, CodePrinter printCode) {
  registerPrinterActions(table, std::move(printCode));
  registerPrintJobActions(table);
  registerTemplateActions(table);
}

}  // namespace pelor::printing
