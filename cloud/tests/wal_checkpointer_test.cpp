// The SQLite log is copied back by a thread of the database, never by a commit: it must stay
// bounded whatever readers do, and the thread must stop with the database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "fixture.h"

using namespace pelor;
using namespace std::chrono_literals;
using store::Connection;

namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using RawConnection = std::unique_ptr<sqlite3, Closer>;

// A connection of the kind another process would hold on the same file.
RawConnection openRaw(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  return RawConnection(db);
}

int exec(const RawConnection& db, const char* sql) {
  return sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
}

// Each row a commit of its own unless `oneCommit`.
void writeRows(store::Database& db, int count, bool oneCommit = false) {
  auto conn = db.acquire();
  if (oneCommit) conn->begin(Connection::TxMode::Write);
  for (int i = 0; i < count; ++i)
    conn->execute("INSERT INTO probe (t) VALUES (?)", {std::string(3000, 'x')});
  if (oneCommit) conn->commit();
}

std::uintmax_t walBytes(const std::filesystem::path& file) {
  std::error_code ignored;
  auto size = std::filesystem::file_size(file.string() + "-wal", ignored);
  return ignored ? 0 : size;
}

}  // namespace

// Every insert is a commit of at least one page, ten times the limit in all; a reader that
// keeps an old snapshot meanwhile holds the log up only until it lets go.
TEST(SqliteWal, TheLogComesBackWithinItsLimitAfterManyCommits) {
  const store::WalLimits limits{
      .copyFrom = 20, .resetFrom = 100, .resetWait = 20ms, .resetPause = 20ms};
  const std::uintmax_t bound = 2 * limits.resetFrom * (4096 + 24);
  for (bool readerMeanwhile : {false, true}) {
    fixture::TempDir dir;
    const auto file = dir.path / "vendalo.db";
    store::SqliteDatabase db(file, 2, 5s, limits);
    db.acquire()->executeScript("CREATE TABLE probe (n INTEGER PRIMARY KEY, t TEXT NOT NULL)");
    {
      std::optional<store::Lease> reader;
      if (readerMeanwhile) {
        reader.emplace(db.acquireReader());
        (*reader)->begin(Connection::TxMode::Read);
        (*reader)->query("SELECT COUNT(*) AS n FROM probe");
      }
      writeRows(db, 10 * limits.resetFrom);
      if (readerMeanwhile) {
        EXPECT_GT(walBytes(file), bound) << "the snapshot kept the log in use";
      }
    }
    int more = 0;
    for (; more < 500 && walBytes(file) > bound; ++more) {
      writeRows(db, 1);
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_LE(walBytes(file), bound) << "reader meanwhile: " << readerMeanwhile;
    EXPECT_EQ(db.acquireReader()->queryOne("SELECT COUNT(*) AS n FROM probe")->integer("n"),
              10 * limits.resetFrom + more);
  }
}

// A log reset at about its usual length keeps its file for the next writer to overwrite; only
// a log that grew well past it (while readers held it) is trimmed back.
TEST(SqliteWal, TheLogFileIsTrimmedOnlyWellPastTheResetLength) {
  for (int resetFrom : {100, 16384}) {
    fixture::TempDir dir;
    store::SqliteDatabase db(dir.path / "vendalo.db", 1, 5s, {.resetFrom = resetFrom});
    auto limit =
        db.acquireReader()->queryOne("PRAGMA journal_size_limit")->integer("journal_size_limit");
    EXPECT_GT(limit, 32 + int64_t{resetFrom} * (4096 + 24)) << resetFrom;
    EXPECT_LE(limit, 2 * int64_t{resetFrom} * (4096 + 24)) << resetFrom;
  }
}

// A reset waiting for a reader of another process holds the write lock; stopping the
// database cuts that wait short instead of sitting it out, and leaves the lock free.
TEST(SqliteWal, TheCheckpointerStopsWithTheDatabaseWhileAResetWaits) {
  const store::WalLimits limits{
      .copyFrom = 5, .resetFrom = 20, .resetWait = 1min, .resetPause = 0ms};
  fixture::TempDir dir;
  const auto file = dir.path / "vendalo.db";
  auto db = std::make_unique<store::SqliteDatabase>(file, 2, 5s, limits);
  db->acquire()->executeScript("CREATE TABLE probe (n INTEGER PRIMARY KEY, t TEXT NOT NULL)");
  auto reader = openRaw(file);
  ASSERT_EQ(exec(reader, "BEGIN; SELECT COUNT(*) FROM probe"), SQLITE_OK);
  writeRows(*db, 2 * limits.resetFrom, true);
  auto prober = openRaw(file);
  bool resetWaits = false;
  for (int i = 0; i < 1000 && !resetWaits; ++i) {
    resetWaits = exec(prober, "BEGIN IMMEDIATE") == SQLITE_BUSY;
    if (!resetWaits) exec(prober, "ROLLBACK");
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(resetWaits) << "the reset never waited for the reader";

  auto start = std::chrono::steady_clock::now();
  db.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, limits.resetWait / 10);
  EXPECT_EQ(exec(prober, "BEGIN IMMEDIATE"), SQLITE_OK);
  exec(prober, "ROLLBACK");
  exec(reader, "ROLLBACK");
}
