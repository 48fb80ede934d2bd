#pragma once
// A fresh migrated database in a temporary folder, a settable clock and cheap hashing.
#include <filesystem>
#include <memory>
#include <string>

#include "app/services.h"
#include "core/crypto.h"
#include "store/migrations.h"
#include "store/sqlite_database.h"

namespace pelor::fixture {

class FakeClock : public Clock {
 public:
  int64_t nowMs() const override { return now; }
  int64_t now = 1'800'000'000'000;
};

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    crypto::init();
    path = std::filesystem::temp_directory_path() / ("pelor-test-" + crypto::randomHex(6));
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

struct Fixture {
  TempDir dir;
  FakeClock clock;
  store::SqliteDatabase db{dir.path / "test.db"};
  std::string lastSms;  // the code the sender was given
  Services services{
      clock, accounts::HashCost::minimal(),
      [this](const std::string&, const std::string&, const std::string& code) { lastSms = code; },
      std::nullopt, dir.path / "files"};
  Fixture() { store::migrate(db); }
};

}  // namespace pelor::fixture
