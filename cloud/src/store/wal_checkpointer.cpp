#include "store/wal_checkpointer.h"

#include <sqlite3.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/signals_blocked.h"

namespace pelor::store {
namespace {

using Clock = std::chrono::steady_clock;

// The page size of our databases (SQLite's default).
constexpr long long kPageBytes = 4096;

// The length of a log file of `frames` pages: its header, then each page after a header of its
// own.
constexpr long long logBytes(long long frames) { return 32 + frames * (24 + kPageBytes); }

// How long one wait of a reset for readers lasts before it looks again (and at a stop).
constexpr auto kReaderPoll = std::chrono::microseconds(500);
// How long a reset waits for this process's write turn. It waits in line, so it comes after
// the writers that were first, each of them a transaction long; giving up and queueing again
// would put it behind every writer that came meanwhile, and under a steady stream of writes
// it might never come first.
constexpr auto kTurnWait = std::chrono::seconds(5);

// The server takes its stop signals on one thread that waits for them; a thread started
// before it blocks them must not inherit a mask that lets them land here.
template <typename Body>
std::thread startWithoutSignals(Body body) {
  SignalsBlocked blocked;
  return std::thread(std::move(body));
}

void log(const std::string& what) { std::cerr << "[wal] " << what << std::endl; }

}  // namespace

void WalCheckpointer::Closer::operator()(sqlite3* db) const { sqlite3_close(db); }

WalCheckpointer::WalCheckpointer(std::filesystem::path file, FairTurn& writeTurn, WalLimits limits)
    : file_(std::move(file)),
      writeTurn_(writeTurn),
      limits_(limits),
      thread_(startWithoutSignals([this] { run(); })) {}

WalCheckpointer::~WalCheckpointer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  woken_.notify_all();
  thread_.join();
}

void WalCheckpointer::watch(sqlite3* db) {
  // The hook takes the place of SQLite's own autocheckpoint, which is one too.
  sqlite3_wal_hook(db, &WalCheckpointer::committed, this);
  // A log that was reset is trimmed to this size on the next commit, so a burst that grew it
  // does not keep the file large; a log reset at about its usual length keeps its file, which
  // the next writer overwrites instead of truncating and growing it again under its turn.
  auto limit = "PRAGMA journal_size_limit=" + std::to_string(logBytes(limits_.resetFrom * 3 / 2));
  if (sqlite3_exec(db, limit.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("journal_size_limit: ") + sqlite3_errmsg(db));
}

// Runs on the committing thread, after the commit: it only notes the length and wakes the
// thread, which is all a writer waits for.
int WalCheckpointer::committed(void* self, sqlite3*, const char*, int frames) {
  static_cast<WalCheckpointer*>(self)->wake(frames);
  return SQLITE_OK;
}

void WalCheckpointer::wake(int frames) {
  if (frames < limits_.copyFrom) return;
  {
    std::lock_guard lock(mutex_);
    frames_ = std::max(frames_, frames);
  }
  woken_.notify_one();
}

void WalCheckpointer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    woken_.wait(lock, [this] { return stopping_ || frames_ > 0; });
    if (stopping_) return;
    int frames = std::exchange(frames_, 0);
    lock.unlock();
    try {
      checkpoint(frames);
    } catch (const std::exception& e) {
      // The next commit past the limit tries again.
      log(e.what());
    }
    lock.lock();
  }
}

void WalCheckpointer::checkpoint(int frames) {
  if (frames >= limits_.resetFrom && Clock::now() >= nextReset_)
    reset(frames);
  else
    copy();
}

// Copies what no reader still needs. Another process's checkpointer at work answers busy:
// it does the same copy.
void WalCheckpointer::copy() {
  auto* db = connection();
  int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY)
    throw std::runtime_error(std::string("checkpoint failed: ") + sqlite3_errmsg(db));
}

// Copies the whole log and waits, briefly, for the readers still in it, so the next writer
// starts the log over.
void WalCheckpointer::reset(int frames) {
  // The bulk of the log is copied while writers go on, so under their turn only what they
  // added meanwhile is left to copy and sync.
  copy();
  std::unique_lock<FairTurn> turn(writeTurn_, kTurnWait);
  if (!turn || stopping()) return;
  auto* db = connection();
  resetDeadline_ = Clock::now() + limits_.resetWait;
  int logged = -1, copied = -1;
  int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, &logged, &copied);
  bool done = rc == SQLITE_OK && copied == logged;
  // The lengths commits reported so far are of the log just reset: another reset for them
  // would only make writers wait. Commits report while they hold the turn, so none of the
  // new log is dropped here.
  if (done) forgetReports();
  turn.unlock();
  if (done) return;
  nextReset_ = Clock::now() + limits_.resetPause;
  if (stopping()) return;
  if (rc != SQLITE_OK && rc != SQLITE_BUSY)
    throw std::runtime_error(std::string("checkpoint failed: ") + sqlite3_errmsg(db));
  log("the log stays at " + std::to_string(frames) +
      " pages: a long read or another process still uses it");
}

void WalCheckpointer::forgetReports() {
  std::lock_guard lock(mutex_);
  frames_ = 0;
}

bool WalCheckpointer::stopping() {
  std::lock_guard lock(mutex_);
  return stopping_;
}

// The busy handler of the thread's connection: a reset waits for readers until its deadline
// or a stop, whichever comes first.
int WalCheckpointer::waitForReaders(void* self, int) {
  auto& me = *static_cast<WalCheckpointer*>(self);
  std::unique_lock lock(me.mutex_);
  me.woken_.wait_for(lock, kReaderPoll, [&] { return me.stopping_; });
  return !me.stopping_ && Clock::now() < me.resetDeadline_;
}

sqlite3* WalCheckpointer::connection() {
  if (db_) return db_.get();
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<sqlite3, Closer> db(raw);
  if (rc != SQLITE_OK)
    throw std::runtime_error("checkpointer cannot open " + file_.string() + ": " +
                             (raw ? sqlite3_errmsg(raw) : "out of memory"));
  sqlite3_busy_handler(db.get(), &WalCheckpointer::waitForReaders, this);
  // Opens the log of a database already in WAL mode, which a checkpoint alone would not.
  if (sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("checkpointer: ") + sqlite3_errmsg(db.get()));
  db_ = std::move(db);
  return db_.get();
}

}  // namespace pelor::store
