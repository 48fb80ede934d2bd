#include "printing/printing_actions.h"

namespace pelor::printing {

void registerPrintingActions(actions::ActionTable& table) {
  registerPrinterActions(table);
  registerTemplateActions(table);
}

}  // namespace pelor::printing
