#pragma once
// A fresh migrated database in a temporary folder, a settable clock and cheap hashing; the
// report's running totals and the sales statistics are checked against the documents when it
// goes.
// Suites run once on SQLite and once on PostgreSQL: with PELOR_TEST_POSTGRES naming the file
// that holds the test cluster's socket folder, every test folder gets its own database there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "accounts/user_store.h"
#include "app/schema.h"
#include "company/company_store.h"
#include "core/crypto.h"
#include "sales_facts_check.h"
#include "services/services.h"
#include "settle_invariants.h"
#include "store/postgres_database.h"
#include "store/sqlite_database.h"

namespace pelor::fixture {

class FakeClock : public Clock {
 public:
  int64_t nowMs() const override { return now; }
  int64_t now = 1'800'000'000'000;
};

// The test cluster's socket folder when the suite runs on PostgreSQL, else empty.
inline std::string testClusterSocket() {
  const char* file = std::getenv("PELOR_TEST_POSTGRES");
  if (!file || !*file) return {};
  std::string socketDir;
  std::getline(std::ifstream(file), socketDir);
  if (socketDir.empty()) throw std::runtime_error("no test cluster in " + std::string(file));
  return socketDir;
}

inline std::string testClusterUrl(const std::string& socketDir, const std::string& db) {
  return "postgresql://postgres@/" + db + "?host=" + socketDir;
}

// The same folder always names the same database.
inline std::string testDatabaseName(const std::filesystem::path& folder) {
  auto folderName = folder.filename().string();
  return "t_" + folderName.substr(folderName.rfind('-') + 1);
}

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    crypto::init();
    path = std::filesystem::temp_directory_path() / ("pelor-test-" + crypto::randomHex(6));
    std::filesystem::create_directories(path);
  }
  // The folder's database goes with it: a dropped database of a few seconds' life never
  // reaches the disk, while hundreds left for the cluster's end took minutes to delete.
  ~TempDir() {
    try {
      if (auto socketDir = testClusterSocket(); !socketDir.empty()) {
        store::PostgresDatabase admin(testClusterUrl(socketDir, "postgres"), 1);
        admin.acquire()->executeScript("DROP DATABASE IF EXISTS " + testDatabaseName(path) +
                                       " WITH (FORCE)");
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << "test database not dropped: " << e.what();
    }
    std::filesystem::remove_all(path);
  }
};

// Where the data of a test folder lives: its own SQLite file, or its own database in the test
// cluster.
struct TestStore {
  std::filesystem::path dir;
  std::string postgres;  // the connection string, or empty on SQLite
  std::string cluster;   // the cluster's own database, for creating and closing test ones
  std::string name;      // of the test database

  explicit TestStore(const std::filesystem::path& folder) : dir(folder) {
    auto socketDir = testClusterSocket();
    if (socketDir.empty()) return;
    name = testDatabaseName(folder);
    cluster = testClusterUrl(socketDir, "postgres");
    store::PostgresDatabase admin(cluster, 1);
    auto conn = admin.acquire();
    if (!conn->queryOne("SELECT 1 AS x FROM pg_database WHERE datname = ?", {name}))
      conn->executeScript("CREATE DATABASE " + name);
    postgres = testClusterUrl(socketDir, name);
  }
  static constexpr std::size_t kPooled = 8;  // connections per pool
  std::unique_ptr<store::Database> open() const {
    if (postgres.empty())
      return std::make_unique<store::SqliteDatabase>(dir / "vendalo.db", kPooled);
    return std::make_unique<store::PostgresDatabase>(postgres, kPooled);
  }
  // What pelor-cloud needs on its command line to use the same database.
  std::vector<std::string> flags() const {
    if (postgres.empty()) return {};
    return {"--database", postgres};
  }
};

struct Fixture {
  TempDir dir;
  FakeClock clock;
  TestStore where{dir.path};
  std::unique_ptr<store::Database> owned = where.open();
  store::Database& db = *owned;
  std::string lastSms;  // the code the sender was given
  Services services{
      clock, accounts::HashCost::minimal(),
      [this](const std::string&, const std::string&, const std::string& code) { lastSms = code; },
      std::nullopt, dir.path / "files"};
  Fixture() { store::migrate(db, schemaSteps()); }
  // A member of `company` named `name` holding `rights`, signed in as `login`: its token, and
  // its member id in `mid` when asked.
  std::string memberToken(const std::string& company, const std::string& login,
                          const std::string& name, const std::vector<std::string>& rights,
                          std::string* mid = nullptr) {
    auto conn = db.acquire();
    auto user = accounts::createUser(*conn, {login, "", "", name}, clock.now);
    auto memberId = company::addMember(*conn, {company, user, name, "", {}, rights}, clock.now);
    if (mid) *mid = memberId;
    return services.sessions.issue(*conn, user).token;
  }
  // Every scenario ends with the report's running totals checked against the documents.
  ~Fixture() {
    try {
      auto conn = db.acquire();
      checkArrearsTotals(*conn);
      checkSalesFacts(*conn);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "arrears totals not checked: " << e.what();
    }
  }
};

}  // namespace pelor::fixture
