#include "store/wal_write_batching.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace pelor::store {
namespace {

// A log frame is a header of this size, then its page; the header's second word is the size
// of the database after the commit in a transaction's last frame and zero in every other.
constexpr int kFrameHeaderBytes = 24;
// A transaction that spills this much before its commit is written out as it goes.
constexpr std::size_t kMaxHeldBytes = std::size_t{1} << 20;
// The default VFS cuts a longer write short (and reports the disk full).
constexpr std::size_t kMaxWriteBytes = 0x1ffff;

bool isFrameHeader(int amount) { return amount == kFrameHeaderBytes; }

bool commits(const void* header) {
  const auto* b = static_cast<const unsigned char*>(header);
  return (b[4] | b[5] | b[6] | b[7]) != 0;
}

sqlite3_vfs* defaultVfs() {
  static sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  return vfs;
}

// The log file as SQLite sees it, with the default VFS's file stored right after it.
struct LogFile {
  sqlite3_file base;
  sqlite3_file* real;
  std::string held;  // appended bytes not yet written, starting at `heldFrom`
  sqlite3_int64 heldFrom = 0;
  bool commitPageNext = false;  // the commit's header is held; its page completes it
};

constexpr std::size_t kLogFileBytes = (sizeof(LogFile) + alignof(std::max_align_t) - 1) /
                                      alignof(std::max_align_t) * alignof(std::max_align_t);

LogFile& logOf(sqlite3_file* file) { return *reinterpret_cast<LogFile*>(file); }
sqlite3_file* realOf(sqlite3_file* file) { return logOf(file).real; }
const sqlite3_io_methods& realMethods(sqlite3_file* file) { return *realOf(file)->pMethods; }

// What is held is dropped even when its write fails: SQLite rolls that transaction back, and
// writing its frames later could make it look committed after a crash.
int flush(LogFile& log) {
  log.commitPageNext = false;
  int rc = SQLITE_OK;
  for (std::size_t at = 0; at < log.held.size() && rc == SQLITE_OK; at += kMaxWriteBytes) {
    auto amount = std::min(kMaxWriteBytes, log.held.size() - at);
    rc = log.real->pMethods->xWrite(log.real, log.held.data() + at, static_cast<int>(amount),
                                    log.heldFrom + static_cast<sqlite3_int64>(at));
  }
  log.held.clear();
  return rc;
}

int flushOf(sqlite3_file* file) { return flush(logOf(file)); }

int logWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  auto& log = logOf(file);
  bool appends =
      !log.held.empty() && offset == log.heldFrom + static_cast<sqlite3_int64>(log.held.size());
  if (!appends) {
    if (int rc = flush(log); rc != SQLITE_OK) return rc;
    // A run starts with a frame that does not commit; anything else (a one-page commit, the
    // log's own header, a page rewritten in place) goes straight to the file.
    if (!isFrameHeader(amount) || commits(data))
      return log.real->pMethods->xWrite(log.real, data, amount, offset);
    log.heldFrom = offset;
  }
  log.held.append(static_cast<const char*>(data), static_cast<std::size_t>(amount));
  if (log.commitPageNext) return flush(log);
  log.commitPageNext = isFrameHeader(amount) && commits(data);
  if (!log.commitPageNext && log.held.size() >= kMaxHeldBytes) return flush(log);
  return SQLITE_OK;
}

int logClose(sqlite3_file* file) {
  auto& log = logOf(file);
  int flushed = flush(log);
  int closed = log.real->pMethods->xClose(log.real);
  std::destroy_at(&log);
  return flushed != SQLITE_OK ? flushed : closed;
}

int logRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  if (int rc = flushOf(file); rc != SQLITE_OK) return rc;
  return realMethods(file).xRead(realOf(file), out, amount, offset);
}

int logTruncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int rc = flushOf(file); rc != SQLITE_OK) return rc;
  return realMethods(file).xTruncate(realOf(file), size);
}

int logSync(sqlite3_file* file, int flags) {
  if (int rc = flushOf(file); rc != SQLITE_OK) return rc;
  return realMethods(file).xSync(realOf(file), flags);
}

int logFileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (int rc = flushOf(file); rc != SQLITE_OK) return rc;
  return realMethods(file).xFileSize(realOf(file), size);
}

int logFileControl(sqlite3_file* file, int op, void* arg) {
  if (int rc = flushOf(file); rc != SQLITE_OK) return rc;
  return realMethods(file).xFileControl(realOf(file), op, arg);
}

int logLock(sqlite3_file* file, int level) { return realMethods(file).xLock(realOf(file), level); }

int logUnlock(sqlite3_file* file, int level) {
  return realMethods(file).xUnlock(realOf(file), level);
}

int logCheckReservedLock(sqlite3_file* file, int* out) {
  return realMethods(file).xCheckReservedLock(realOf(file), out);
}

int logSectorSize(sqlite3_file* file) { return realMethods(file).xSectorSize(realOf(file)); }

int logDeviceCharacteristics(sqlite3_file* file) {
  return realMethods(file).xDeviceCharacteristics(realOf(file));
}

// Version 1: a log file is never mapped nor used for shared memory.
const sqlite3_io_methods kLogMethods = {
    .iVersion = 1,
    .xClose = &logClose,
    .xRead = &logRead,
    .xWrite = &logWrite,
    .xTruncate = &logTruncate,
    .xSync = &logSync,
    .xFileSize = &logFileSize,
    .xLock = &logLock,
    .xUnlock = &logUnlock,
    .xCheckReservedLock = &logCheckReservedLock,
    .xFileControl = &logFileControl,
    .xSectorSize = &logSectorSize,
    .xDeviceCharacteristics = &logDeviceCharacteristics,
    .xShmMap = nullptr,
    .xShmLock = nullptr,
    .xShmBarrier = nullptr,
    .xShmUnmap = nullptr,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

// Files other than the log are the default VFS's own, opened in the space SQLite gave.
int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* real = defaultVfs();
  if (!(flags & SQLITE_OPEN_WAL)) return real->xOpen(real, name, file, flags, outFlags);
  auto* inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kLogFileBytes);
  int rc = real->xOpen(real, name, inner, flags, outFlags);
  if (rc != SQLITE_OK) {
    if (inner->pMethods) inner->pMethods->xClose(inner);
    file->pMethods = nullptr;
    return rc;
  }
  auto* log = std::construct_at(reinterpret_cast<LogFile*>(file));
  log->real = inner;
  log->base.pMethods = &kLogMethods;
  return SQLITE_OK;
}

sqlite3_vfs makeVfs() {
  auto* real = defaultVfs();
  if (!real) throw std::runtime_error("SQLite has no default VFS");
  sqlite3_vfs vfs = *real;
  vfs.pNext = nullptr;
  vfs.zName = "pelor-wal-batching";
  vfs.szOsFile = static_cast<int>(kLogFileBytes) + real->szOsFile;
  vfs.xOpen = &open;
  return vfs;
}

}  // namespace

const char* walWriteBatchingVfs() {
  static sqlite3_vfs vfs = makeVfs();
  static const char* name = [] {
    if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK)
      throw std::runtime_error("cannot register the log-writing VFS");
    return vfs.zName;
  }();
  return name;
}

}  // namespace pelor::store
