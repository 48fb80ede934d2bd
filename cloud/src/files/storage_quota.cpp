#include "files/storage_quota.h"

#include <algorithm>

#include "core/errors.h"
#include "store/dialect.h"

namespace pelor::files {
namespace {

constexpr int64_t kMinuteMs = 60'000;
// Time enough to refill any debt a file can leave (20 MB at the lowest rate, 1 MB a minute).
constexpr int64_t kRefilledMs = 60 * kMinuteMs;

std::string mebibytes(int64_t bytes) {
  constexpr auto kMiB = static_cast<int64_t>(StorageLimits::kMiB);
  auto tenths = (bytes * 10 + kMiB / 2) / kMiB;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

bool temporary(const std::string& stored) {
  return std::any_of(kTemporaryFolders.begin(), kTemporaryFolders.end(), [&](auto folder) {
    return stored.size() > folder.size() && stored.starts_with(folder) &&
           stored[folder.size()] == '/';
  });
}

}  // namespace

std::optional<std::string> StorageQuota::store(store::Connection& conn, const FileStorage& files,
                                               const std::string& owner,
                                               const std::string& cloudPath,
                                               const std::string& content) const {
  auto stored = FileStorage::plan(cloudPath);
  if (!stored) return std::nullopt;
  take(conn, owner, *stored, content.size());
  bool written = false;
  try {
    written = files.write(*stored, content);
  } catch (...) {
    release(conn, *stored, true);
    throw;
  }
  if (!written) {
    release(conn, *stored, true);
    return std::nullopt;
  }
  return stored;
}

// The owner's row is read and written in one transaction, with the owner's uploads queued on
// PostgreSQL so that they take turns instead of colliding.
void StorageQuota::take(store::Connection& conn, const std::string& owner,
                        const std::string& stored, std::uint64_t bytes) const {
  const auto now = clock_.nowMs();
  const auto size = static_cast<int64_t>(bytes);
  const auto quota = static_cast<int64_t>(limits_.quotaBytes);
  const auto rate = static_cast<int64_t>(limits_.bytesPerMinute);
  store::KeyLocks queue(conn, {store::lockKey("storage:" + owner)});
  store::inTransaction(conn, store::Connection::TxMode::Write, [&] {
    conn.execute(
        store::sql::insertIfAbsent(
            "storage_use", {"owner_id", "bytes", "allowance", "allowance_time"}, {"owner_id"}),
        {owner, int64_t{0}, rate, now});
    auto use = conn.queryOne(
        "SELECT bytes, allowance, allowance_time FROM storage_use WHERE owner_id = ?", {owner});
    auto used = use->integer("bytes");
    if (used + size > quota)
      throw PlatformError(403, "storage-quota-exceeded",
                          "存储空间不足: 已用 " + mebibytes(used) + ", 上限 " + mebibytes(quota));
    // A bucket that fills at the upload rate up to a minute's worth. A larger file may go
    // when it is full, and leaves it owing.
    auto elapsed = std::clamp<int64_t>(now - use->integer("allowance_time"), 0, kRefilledMs);
    auto allowance = std::min(rate, use->integer("allowance") + elapsed * rate / kMinuteMs);
    auto needed = std::min(size, rate);
    if (allowance < needed) {
      auto seconds = ((needed - allowance) * 60 + rate - 1) / rate;
      throw PlatformError(403, "upload-rate-limited",
                          "上传过于频繁, 请 " + std::to_string(seconds) + " 秒后重试");
    }
    conn.execute(
        "UPDATE storage_use SET bytes = bytes + ?, allowance = ?, allowance_time = ? "
        "WHERE owner_id = ?",
        {size, allowance - size, now, owner});
    conn.execute(
        "INSERT INTO stored_file (path, owner_id, bytes, create_time, expires) "
        "VALUES (?, ?, ?, ?, ?)",
        {stored, owner, size, now,
         temporary(stored) ? store::Value(now + HandoffLinks::kLifetimeMs)
                           : store::Value(nullptr)});
  });
}

void StorageQuota::release(store::Connection& conn, const std::string& stored, bool undone) const {
  store::inTransaction(conn, store::Connection::TxMode::Write, [&] {
    auto file = conn.queryOne("SELECT owner_id, bytes FROM stored_file WHERE path = ?", {stored});
    if (!file) return;  // another server's sweep took it
    conn.execute("DELETE FROM stored_file WHERE path = ?", {stored});
    auto bytes = file->integer("bytes");
    conn.execute(
        "UPDATE storage_use SET bytes = bytes - ?, allowance = allowance + ? WHERE owner_id = ?",
        {bytes, undone ? bytes : int64_t{0}, file->text("owner_id")});
  });
}

std::size_t StorageQuota::sweep(store::Connection& conn, const FileStorage& files) const {
  constexpr int64_t kBatch = 1000;
  const auto now = clock_.nowMs();
  std::size_t removed = 0;
  for (bool more = true; more;) {
    auto expired = store::inTransaction(conn, store::Connection::TxMode::Read, [&] {
      return conn.query("SELECT path FROM stored_file WHERE expires <= ? ORDER BY expires LIMIT ?",
                        {now, kBatch});
    });
    more = static_cast<int64_t>(expired.size()) == kBatch;
    for (const auto& file : expired) {
      auto path = file.text("path");
      if (!files.remove(path)) {
        more = false;  // the disk refuses: the next round tries again
        continue;
      }
      release(conn, path, false);
      ++removed;
    }
  }
  // Files there that no record names (stored before uploads were recorded) go by their age.
  for (auto folder : kTemporaryFolders)
    removed += files.removeOlderThan(std::string(folder), now - HandoffLinks::kLifetimeMs);
  return removed;
}

}  // namespace pelor::files
