// pelor-cloud: the back end of Vendalo. Parses the command line, migrates the data folder,
// builds the action tables and serves HTTP until SIGTERM or SIGINT.
#include <malloc.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>

#include "admin/admin_actions.h"
#include "app/demo_seed.h"
#include "app/housekeeping.h"
#include "app/options.h"
#include "app/schema.h"
#include "app/tables.h"
#include "core/crypto.h"
#include "courier/cainiao_platform.h"
#include "courier/fake_platform.h"
#include "services/services.h"
#include "store/postgres_database.h"
#include "store/sqlite_database.h"
#include "store/table_statistics.h"
#include "transport/http_server.h"

namespace {

// By default glibc hands a thread's freed heap back to the system when a request ends and
// faults the pages in again (zeroed) on the next one, and maps blocks over 128 KiB apart:
// 10-15 % of a save or list call went to that. Heaps now keep up to kKeepFreeBytes free;
// blocks below kOwnMappingFrom (call bodies, nearly every answer) come from the heap.
void tuneAllocator() {
  constexpr int kKeepFreeBytes = 32 * 1024 * 1024;
  constexpr int kOwnMappingFrom = 8 * 1024 * 1024;
  mallopt(M_TRIM_THRESHOLD, kKeepFreeBytes);
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
}

// SQLite in the data folder unless a PostgreSQL database is named. SQLite: about one
// connection per core in each of its pools, since its calls run on our cores and more calls
// than cores at once only take turns on them. PostgreSQL: one per worker, since a call spends
// much of its time waiting for the server's answers, and a worker left waiting for a connection
// adds that wait to its call while cores stand idle.
std::unique_ptr<pelor::store::Database> openDatabase(const pelor::Options& options) {
  if (!options.database)
    return std::make_unique<pelor::store::SqliteDatabase>(
        options.dataDir / "vendalo.db", std::max(4u, std::thread::hardware_concurrency()));
  return std::make_unique<pelor::store::PostgresDatabase>(*options.database,
                                                          pelor::transport::defaultWorkers());
}

// The stand-in with --dev; else the Cainiao platform as the environment configures it (without
// a key and secret it refuses every waybill with a message saying so).
std::unique_ptr<pelor::courier::Platform> courierPlatform(const pelor::Options& options) {
  if (options.site.dev) return std::make_unique<pelor::courier::FakePlatform>();
  pelor::courier::CainiaoConfig config;
  auto setting = [](const char* name, std::string& into) {
    if (const char* value = std::getenv(name); value && *value) into = value;
  };
  setting("PELOR_CAINIAO_APP_KEY", config.appKey);
  setting("PELOR_CAINIAO_APP_SECRET", config.appSecret);
  setting("PELOR_CAINIAO_GATEWAY", config.gatewayUrl);
  setting("PELOR_CAINIAO_TOKEN_URL", config.tokenUrl);
  return std::make_unique<pelor::courier::CainiaoPlatform>(std::move(config),
                                                           pelor::courier::curlFormPost());
}

int serve(const pelor::Options& options) {
  namespace fs = std::filesystem;
  fs::create_directories(options.dataDir);
  pelor::SystemClock clock;
  auto database = openDatabase(options);
  auto& db = *database;
  pelor::store::migrate(db, pelor::schemaSteps());
  pelor::Services services(clock, options.hashCost, pelor::accounts::logSmsSender(),
                           options.smsTestCode, options.dataDir / "files", options.storage);
  if (auto counted = services.storage.countEarlierFiles(*db.acquire(), services.files))
    std::clog << "pelor-cloud counted " << counted << " files stored before storage was counted"
              << std::endl;
  services.courier = courierPlatform(options);
  pelor::admin::registerAdminScenes(services.scenes);
  if (options.demo) pelor::seedDemo(db, services.hasher, clock, options.demoPassword);
  // PostgreSQL plans the first calls by the statistics of what was just migrated and seeded,
  // and keeps them current as the tables grow (below).
  bool postgres = db.dialect() == pelor::store::Dialect::Postgres;
  if (postgres) pelor::store::analyzeGrownTables(*db.acquire());
  db.warmUp();

  auto tables = pelor::buildTables();
  pelor::actions::Dispatcher dispatcher(db, services);
  // Binds now: an address in use ends the start here, before anything says "listening".
  pelor::transport::HttpServer server(options.site, tables, dispatcher, db, services);

  // Signals are taken by one thread, so shutdown runs outside a signal handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Started after the mask, so it inherits it and a signal never lands on its thread.
  pelor::Housekeeper housekeeper(db, clock, std::chrono::minutes(1),
                                 [&services](pelor::store::Connection& conn) {
                                   services.storage.sweep(conn, services.files);
                                 });
  std::optional<pelor::store::StatisticsKeeper> statistics;
  if (postgres) statistics.emplace(db, std::chrono::seconds(5));
  std::thread waiter([&] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  });

  std::clog << "pelor-cloud listening on " << options.site.host << ":" << server.port()
            << std::endl;
  server.run();
  waiter.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tuneAllocator();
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
