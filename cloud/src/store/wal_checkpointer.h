#pragma once
// Copies SQLite's write-ahead log back into the database file on a thread of its own. SQLite
// would otherwise run that checkpoint, with its fsyncs, inside the commit that crosses its
// limit, and every writer queued behind that commit would wait for it.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "store/fair_turn.h"

struct sqlite3;

namespace pelor::store {

struct WalLimits {
  // A commit that leaves the log at least this many pages long wakes the checkpointer, which
  // copies what no reader still needs without holding up readers or writers.
  int copyFrom = 1000;
  // A log this long is reset even if that makes writers wait, so it never grows without limit
  // while overlapping readers keep it in use; no reset waits longer than `resetWait`, and a
  // failed one is not tried again for `resetPause`. A log file longer than half as much again
  // is trimmed back to that length once it starts over. Each reset holds up the writers
  // queued meanwhile, so it is long enough that those are well under 1 in 100 of saves even
  // of large orders (~70 pages each); the cost is a log file of about 135 MB.
  int resetFrom = 32768;
  std::chrono::milliseconds resetWait{250};
  std::chrono::milliseconds resetPause{2000};
};

class WalCheckpointer {
 public:
  // `writeTurn` is the lock this process's writers take turns on: a reset holds it, so they
  // queue there instead of polling SQLite's lock.
  WalCheckpointer(std::filesystem::path file, FairTurn& writeTurn, WalLimits limits);
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;
  // Stops the thread, cutting short a reset that waits for readers, and joins it.
  ~WalCheckpointer();

  // Hands the checkpoints of a connection to this database over to the thread; call it on
  // every connection, before it writes.
  void watch(sqlite3* db);

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  static int committed(void* self, sqlite3* db, const char* name, int frames);
  static int waitForReaders(void* self, int attempt);
  void wake(int frames);
  void run();
  void checkpoint(int frames);
  void copy();
  void reset(int frames);
  void forgetReports();
  bool stopping();
  sqlite3* connection();

  const std::filesystem::path file_;
  FairTurn& writeTurn_;
  const WalLimits limits_;
  std::unique_ptr<sqlite3, Closer> db_;  // the thread's own, opened on first use
  std::chrono::steady_clock::time_point resetDeadline_;
  std::chrono::steady_clock::time_point nextReset_;
  std::mutex mutex_;
  std::condition_variable woken_;
  int frames_ = 0;  // the longest log a commit reported since the last round
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above is set
};

}  // namespace pelor::store
