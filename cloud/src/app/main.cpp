// pelor-cloud: the back end of Vendalo. Parses the command line, migrates the data folder,
// builds the action tables and serves HTTP until SIGTERM or SIGINT.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include "actions/function_tables.h"
#include "app/demo_seed.h"
#include "app/options.h"
#include "app/services.h"
#include "catalog/catalog.h"
#include "core/crypto.h"
#include "finance/accounts.h"
#include "goods/goods_actions.h"
#include "objects/cloud_objects.h"
#include "parties/parties_actions.h"
#include "settings/settings_actions.h"
#include "stock/stock_actions.h"
#include "store/migrations.h"
#include "store/sqlite_database.h"
#include "transport/http_server.h"

namespace {

pelor::transport::Tables buildTables() {
  pelor::transport::Tables tables;
  auto& app = tables.functions["pelor-app"];
  pelor::actions::registerUserActions(app);
  pelor::actions::registerLoginActions(app);
  pelor::actions::registerCommonActions(app);
  pelor::actions::registerDashboardActions(app);
  pelor::goods::registerGoodsActions(app);
  pelor::stock::registerStockActions(app);
  pelor::settings::registerSettingsActions(app);
  pelor::parties::registerPartiesActions(app);
  pelor::finance::registerFinanceActions(app);
  tables.functions["pelor-common"];
  pelor::objects::registerUniIdCo(tables.objects["uni-id-co"]);
  pelor::objects::registerUniCaptchaCo(tables.objects["uni-captcha-co"]);
  // Every permission an action demands must be one the catalogue can grant.
  for (const auto& [name, table] : tables.functions)
    for (const auto& bad : table.unknownCodes(pelor::catalog::permission_codes()))
      throw std::logic_error("unknown permission code in " + name + " " + bad);
  return tables;
}

int serve(const pelor::Options& options) {
  namespace fs = std::filesystem;
  fs::create_directories(options.dataDir);
  pelor::SystemClock clock;
  pelor::store::SqliteDatabase db(options.dataDir / "vendalo.db");
  pelor::store::migrate(db);
  pelor::Services services(clock, options.hashCost, pelor::accounts::logSmsSender(),
                           options.smsTestCode, options.dataDir / "files");
  if (options.demo) pelor::seedDemo(db, services.hasher, clock, options.demoPassword);

  auto tables = buildTables();
  pelor::actions::Dispatcher dispatcher(db, services);
  pelor::transport::HttpServer server(options, tables, dispatcher, db, services);

  // Signals are taken by one thread, so shutdown runs outside a signal handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread waiter([&] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  });

  std::clog << "pelor-cloud listening on " << options.host << ":" << options.port << std::endl;
  bool ok = server.run();
  if (!ok) {
    std::cerr << "pelor-cloud: cannot listen on " << options.host << ":" << options.port
              << std::endl;
    pthread_kill(waiter.native_handle(), SIGTERM);
  }
  waiter.join();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    pelor::crypto::init();
    return serve(pelor::parseOptions(argc, argv));
  } catch (const std::invalid_argument& e) {
    std::cerr << e.what() << std::endl;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "pelor-cloud: " << e.what() << std::endl;
    return 1;
  }
}
