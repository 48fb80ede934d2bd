// Appends to the SQLite log are held back until a commit's last page: every committed
// transaction must still be in the log file, readable by other connections, the moment its
// commit returns, and a copy of the files taken then (what a crash would leave) must recover it.
#include "store/wal_write_batching.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "fixture.h"

using namespace pelor;

namespace {

struct HandleCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Handle = std::unique_ptr<sqlite3, HandleCloser>;

Handle open(const std::filesystem::path& file, const char* vfs = nullptr) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
  Handle handle(db);
  EXPECT_EQ(rc, SQLITE_OK);
  return handle;
}

void execOrFail(const Handle& db, const std::string& sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
  sqlite3_free(error);
}

std::string text(const Handle& db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
  std::string out;
  if (sqlite3_step(stmt) == SQLITE_ROW)
    out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  return out;
}

// What every row holds, summed: rows that were lost or read back wrong change it.
const char* kContent = "SELECT COUNT(*) || '/' || TOTAL(length(t)) || '/' || TOTAL(k) FROM probe";

Handle openWriter(const std::filesystem::path& file, int cachePages = 2000) {
  auto writer = open(file, store::walWriteBatchingVfs());
  execOrFail(writer, "PRAGMA journal_mode=WAL");
  execOrFail(writer, "PRAGMA synchronous=NORMAL");
  execOrFail(writer, "PRAGMA wal_autocheckpoint=0");
  execOrFail(writer, "PRAGMA cache_size=" + std::to_string(cachePages));
  execOrFail(writer, "CREATE TABLE IF NOT EXISTS probe (n INTEGER PRIMARY KEY, k INTEGER, t TEXT)");
  return writer;
}

// Rows of about 3 kB each: about a page apiece.
std::string insertRows(int count) {
  return "WITH RECURSIVE s(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM s WHERE v < " +
         std::to_string(count) +
         ") INSERT INTO probe (k, t) SELECT v, printf('%.3000c', 'x') FROM s";
}

// What a crash right now would leave: the database and its log, without the shared index.
void copyFiles(const std::filesystem::path& file, const std::filesystem::path& to) {
  for (const char* suffix : {"", "-wal"})
    std::filesystem::copy_file(file.string() + suffix, to.string() + suffix);
}

// Writes to files past this size fail, as on a full disk, while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : previous_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  void (*previous_)(int);
  rlimit old_{};
};

struct BatchCase {
  const char* name;
  int commits;
  int rowsPerCommit;
  int cachePages;  // a small cache spills pages to the log before the commit
  bool rewriteRows;
};

}  // namespace

TEST(WalWriteBatching, EveryCommitIsInTheLogWhenItReturns) {
  const BatchCase cases[] = {
      {"one-page commits", 40, 1, 2000, false},
      {"commits of many pages", 4, 100, 2000, false},
      {"a commit longer than what is held back", 1, 600, 2000, false},
      {"a commit that spills and rewrites its own pages", 2, 400, 10, true},
  };
  for (const auto& c : cases) {
    fixture::TempDir dir;
    const auto file = dir.path / "probe.db";
    auto writer = openWriter(file, c.cachePages);
    auto reader = open(file);
    for (int i = 0; i < c.commits; ++i) {
      execOrFail(writer, "BEGIN");
      execOrFail(writer, insertRows(c.rowsPerCommit));
      if (c.rewriteRows) execOrFail(writer, "UPDATE probe SET k = k + 1, t = t || 'y'");
      execOrFail(writer, "COMMIT");
    }
    // Copied before the writer touches the log again, which would write out anything held.
    fixture::TempDir copy;
    copyFiles(file, copy.path / "probe.db");
    const auto expected = text(reader, kContent);
    EXPECT_EQ(expected.substr(0, expected.find('/')), std::to_string(c.commits * c.rowsPerCommit))
        << c.name;
    EXPECT_EQ(text(writer, kContent), expected) << c.name;
    auto recovered = open(copy.path / "probe.db");
    EXPECT_EQ(text(recovered, kContent), expected) << c.name;
    EXPECT_EQ(text(recovered, "PRAGMA integrity_check"), "ok") << c.name;
  }
}

// A commit whose log write fails answers the failure, and none of it is seen then or after a
// crash, even once later commits succeed.
TEST(WalWriteBatching, ACommitWhoseWriteFailsFailsAndLeavesNoTrace) {
  fixture::TempDir dir;
  const auto file = dir.path / "probe.db";
  auto writer = openWriter(file);
  execOrFail(writer, insertRows(1));
  auto reader = open(file);
  {
    FileSizeLimit full(std::filesystem::file_size(file.string() + "-wal") + 64 * 1024);
    execOrFail(writer, "BEGIN");
    execOrFail(writer, insertRows(100));
    EXPECT_NE(sqlite3_exec(writer.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  if (!sqlite3_get_autocommit(writer.get())) execOrFail(writer, "ROLLBACK");
  execOrFail(writer, insertRows(1));
  fixture::TempDir copy;
  copyFiles(file, copy.path / "probe.db");
  const std::string expected = "2/6000.0/2.0";
  EXPECT_EQ(text(reader, kContent), expected);
  auto recovered = open(copy.path / "probe.db");
  EXPECT_EQ(text(recovered, kContent), expected);
  EXPECT_EQ(text(recovered, "PRAGMA integrity_check"), "ok");
}
