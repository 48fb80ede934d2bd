#include "app/schema.h"

#include "accounts/accounts_schema.h"
#include "actions/actions_schema.h"
#include "admin/admin_schema.h"
#include "company/company_schema.h"
#include "delivery/delivery_schema.h"
#include "documents/documents_schema.h"
#include "files/files_schema.h"
#include "finance/finance_schema.h"
#include "goods/goods_schema.h"
#include "parties/parties_schema.h"
#include "printing/printing_schema.h"
#include "reports/reports_schema.h"
#include "stock/stock_schema.h"

namespace pelor {

// Each area keeps its schema steps beside its code (<area>/<area>_schema.cpp) and is named
// once here. A new step takes the next free version of the whole list, whatever its area; when
// another step took that number first on main, take the next one (a step not yet on main may be
// renumbered; one on main is never edited). A step that touches several areas' tables lives in
// the area that owns most of it. A new area adds its list below.
const std::vector<store::Step>& schemaSteps() {
  static const auto all = store::inOrder({
      accounts::schemaSteps(),
      company::schemaSteps(),
      actions::schemaSteps(),
      goods::schemaSteps(),
      parties::schemaSteps(),
      stock::schemaSteps(),
      documents::schemaSteps(),
      finance::schemaSteps(),
      reports::schemaSteps(),
      printing::schemaSteps(),
      delivery::schemaSteps(),
      admin::schemaSteps(),
      files::schemaSteps(),
  });
  return all;
}

}  // namespace pelor
