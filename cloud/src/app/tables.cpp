/*
 * Builds the server's action tables. The "pelor-app" function table collects every area's actions,
 * "pelor-common" and the two cloud objects get their own tables, and a final pass checks every
 * demanded permission code against the catalogue. Some registrations take what they need from
 * another area: login gets the new-company seeding routine, settings gets the courier secret
 * group, and parties get the ledgers from partyLedgers.
 */
#include "app/tables.h"

#include <stdexcept>

#include "actions/function_tables.h"
#include "admin/admin_actions.h"
#include "app/new_company.h"
#include "catalog/catalog.h"
#include "delivery/courier_settings.h"
#include "delivery/delivery_actions.h"
#include "documents/documents_actions.h"
#include "documents/order_balances.h"
#include "finance/accounts.h"
#include "finance/advance_balances.h"
#include "finance/daily_records.h"
#include "finance/settle_actions.h"
#include "finance/subjects.h"
#include "finance/transfers.h"
#include "goods/goods_actions.h"
#include "objects/cloud_objects.h"
#include "parties/parties_actions.h"
#include "printing/printing_actions.h"
#include "reports/report_actions.h"
#include "settings/settings_actions.h"
#include "stock/stock_actions.h"

namespace pelor {

parties::BalanceSources partyLedgers() {
  return {documents::tradeFigures, finance::advanceFigures};
}

transport::Tables buildTables() {
  transport::Tables tables;
  // operator[] creates the "pelor-app" entry, and every register call below adds its actions to
  // that same table.
  auto& app = tables.functions["pelor-app"];
  actions::registerUserActions(app);
  actions::registerLoginActions(app, seedNewCompany);
  actions::registerCommonActions(app);
  actions::registerMenuActions(app);
  goods::registerGoodsActions(app);
  stock::registerStockActions(app);
  settings::registerSettingsActions(app, {delivery::courierSecretGroup()});
  admin::registerAdminActions(app);
  parties::registerPartiesActions(app, partyLedgers());
  finance::registerFinanceActions(app);
  finance::registerSettleActions(app);
  finance::registerSettleReportActions(app);
  finance::registerSubjectActions(app);
  finance::registerTransferActions(app);
  finance::registerDailyRecordActions(app);
  documents::registerDocumentsActions(app);
  printing::registerPrintingActions(app);
  delivery::registerDeliveryActions(app);
  actions::registerFileActions(app);
  reports::registerReportActions(app);
  documents::registerCommonFunctionActions(tables.functions["pelor-common"]);
  // The cloud objects' tables live in tables.objects, which the permission check below does not
  // walk.
  objects::registerUniIdCo(tables.objects["uni-id-co"]);
  objects::registerUniCaptchaCo(tables.objects["uni-captcha-co"]);
  // Every permission an action demands must be one the catalogue can grant.
  for (const auto& [name, table] : tables.functions)
    for (const auto& bad : table.unknownCodes(catalog::permission_codes()))
      throw std::logic_error("unknown permission code in " + name + " " + bad);
  // Reached only when no function table names an unknown code; the first bad code stops the start
  // with a message naming its table and the code.
  return tables;
}

}  // namespace pelor
