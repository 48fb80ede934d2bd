#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "store/database.h"
#include "store/wal_checkpointer.h"

namespace pelor::store {

class SqliteHandle;

// Whether a handle reads the database file through a memory mapping.
enum class FileMapping { Mapped, Unmapped };

// SQLite in WAL mode with foreign keys on. Connections come from two bounded pools, one for
// calls that only read and one for calls that may write, so writers queued for the write lock
// never hold the connections readers need. Write transactions of this process take turns, in
// the order they came, on an in-process lock and all run on one handle: SQLite drops a
// handle's page cache whenever another handle committed, so a single writing handle keeps the
// pages that writes touch warm from one transaction to the next. Every connection keeps its
// own page cache and parsed schema, so a few warm connections serve better than one fresh
// connection per request. Readers also map the file. The write side does not: its reads
// nearly always follow another commit, and SQLite drops a whole mapping on every such change.
// Checkpoints of the log run on a thread of their own, never inside a commit.
class SqliteDatabase : public Database {
 public:
  // `connections` per pool (at least one each); a call waits up to `wait` for one of them.
  SqliteDatabase(std::filesystem::path file, std::size_t connections,
                 std::chrono::milliseconds wait = std::chrono::seconds(5), WalLimits wal = {});
  ~SqliteDatabase() override;
  // Waits for a free connection when all are lent, then throws Busy.
  Lease acquire() override;
  Lease acquireReader() override;
  void warmUp() override;
  Dialect dialect() const override;

 private:
  class Pool {
   public:
    Pool(SqliteDatabase& owner, FileMapping mapping, std::size_t max,
         std::chrono::milliseconds wait)
        : owner_(owner), mapping_(mapping), max_(max), wait_(wait) {}
    Lease lend();
    void fill();

   private:
    void giveBack(std::unique_ptr<Connection> conn);
    SqliteDatabase& owner_;
    const FileMapping mapping_;
    const std::size_t max_;
    const std::chrono::milliseconds wait_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;
  };

  std::unique_ptr<Connection> open(FileMapping mapping);
  std::filesystem::path file_;
  // Writers of this process queue here rather than in SQLite's busy handler, which polls
  // with sleeps of up to 100 ms and so turns a short queue into long tail latencies.
  FairTurn writeTurn_;
  // Before the pools: their connections call it on every commit until they are closed.
  WalCheckpointer checkpointer_;
  // The handle every write transaction runs on, opened by the first; used only under the turn.
  std::unique_ptr<SqliteHandle> writeHandle_;
  Pool readers_;
  Pool writers_;
};

}  // namespace pelor::store
