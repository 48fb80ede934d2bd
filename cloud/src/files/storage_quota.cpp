#include "files/storage_quota.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/errors.h"
#include "files/upload_policy.h"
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

// A temporary file goes a day after it was written; the others stay.
store::Value expiryOf(const std::string& stored, int64_t writtenMs) {
  return temporary(stored) ? store::Value(writtenMs + HandoffLinks::kLifetimeMs)
                           : store::Value(nullptr);
}

[[noreturn]] void refuse(Writer writer, const std::string& code, const std::string& message) {
  if (writer == Writer::Upload) throw PlatformError(403, code, message);
  throw BizError(code, message);
}

// The owner's row, with a full minute's allowance when it is new.
void openAccount(store::Connection& conn, const std::string& owner, int64_t rate, int64_t now) {
  conn.execute(
      store::sql::insertIfAbsent(
          "storage_use", {"owner_id", "bytes", "allowance", "allowance_time"}, {"owner_id"}),
      {owner, int64_t{0}, rate, now});
}

void addBytes(store::Connection& conn, const std::string& owner, int64_t bytes) {
  conn.execute("UPDATE storage_use SET bytes = bytes + ? WHERE owner_id = ?", {bytes, owner});
}

// The first owner holds the file; a second (the uploading account) is counted with it.
void recordFile(store::Connection& conn, const std::string& stored,
                const std::vector<std::string>& owners, int64_t bytes, int64_t writtenMs) {
  conn.execute(
      "INSERT INTO stored_file (path, owner_id, account_id, bytes, create_time, expires) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {stored, owners.front(), owners.size() > 1 ? store::Value(owners[1]) : store::Value(nullptr),
       bytes, writtenMs, expiryOf(stored, writtenMs)});
}

}  // namespace

std::optional<std::string> StorageQuota::store(store::Connection& conn, const FileStorage& files,
                                               const std::vector<std::string>& owners,
                                               const std::string& cloudPath,
                                               const std::string& content) const {
  auto stored = FileStorage::plan(cloudPath);
  if (!stored || !storeAt(conn, files, owners, *stored, content, Writer::Upload))
    return std::nullopt;
  return stored;
}

bool StorageQuota::storeAt(store::Connection& conn, const FileStorage& files,
                           const std::vector<std::string>& owners, const std::string& stored,
                           const std::string& content, Writer writer) const {
  take(conn, owners, stored, content.size(), writer);
  bool written = false;
  try {
    written = files.write(stored, content);
  } catch (...) {
    release(conn, stored, writer == Writer::Upload);
    throw;
  }
  if (!written) release(conn, stored, writer == Writer::Upload);
  return written;
}

// The owners' rows are read and written in one transaction, with their files queued on
// PostgreSQL so that they take turns instead of colliding (keys taken in one order: an upload
// counted for a company and an account never waits on one that holds them the other way).
void StorageQuota::take(store::Connection& conn, const std::vector<std::string>& owners,
                        const std::string& stored, std::uint64_t bytes, Writer writer) const {
  const auto now = clock_.nowMs();
  const auto size = static_cast<int64_t>(bytes);
  std::vector<int64_t> keys;
  for (const auto& owner : owners) keys.push_back(store::lockKey("storage:" + owner));
  std::sort(keys.begin(), keys.end());
  store::KeyLocks queue(conn, keys);
  store::inTransaction(conn, store::Connection::TxMode::Write, [&] {
    for (const auto& owner : owners) charge(conn, owner, size, now, writer);
    for (const auto& owner : owners) addBytes(conn, owner, size);
    recordFile(conn, stored, owners, size, now);
  });
}

void StorageQuota::charge(store::Connection& conn, const std::string& owner, int64_t size,
                          int64_t now, Writer writer) const {
  const auto quota = static_cast<int64_t>(limits_.quotaBytes);
  const auto rate = static_cast<int64_t>(limits_.bytesPerMinute);
  openAccount(conn, owner, rate, now);
  auto use = conn.queryOne(
      "SELECT bytes, allowance, allowance_time FROM storage_use WHERE owner_id = ?", {owner});
  auto used = use->integer("bytes");
  if (used + size > quota)
    refuse(writer, "storage-quota-exceeded",
           "存储空间不足: 已用 " + mebibytes(used) + ", 上限 " + mebibytes(quota));
  if (writer != Writer::Upload) return;
  // A bucket that fills at the upload rate up to a minute's worth. A larger file may go when it
  // is full, and leaves it owing.
  auto elapsed = std::clamp<int64_t>(now - use->integer("allowance_time"), 0, kRefilledMs);
  auto allowance = std::min(rate, use->integer("allowance") + elapsed * rate / kMinuteMs);
  auto needed = std::min(size, rate);
  if (allowance < needed) {
    auto seconds = ((needed - allowance) * 60 + rate - 1) / rate;
    refuse(writer, "upload-rate-limited",
           "上传过于频繁, 请 " + std::to_string(seconds) + " 秒后重试");
  }
  conn.execute("UPDATE storage_use SET allowance = ?, allowance_time = ? WHERE owner_id = ?",
               {allowance - size, now, owner});
}

void StorageQuota::release(store::Connection& conn, const std::string& stored,
                           bool returnAllowance) const {
  store::inTransaction(conn, store::Connection::TxMode::Write, [&] {
    auto file = conn.queryOne("SELECT owner_id, account_id, bytes FROM stored_file WHERE path = ?",
                              {stored});
    if (!file) return;  // another server's sweep took it
    conn.execute("DELETE FROM stored_file WHERE path = ?", {stored});
    auto bytes = file->integer("bytes");
    for (const auto& owner : {file->text("owner_id"), file->text("account_id")})
      if (!owner.empty())
        conn.execute(
            "UPDATE storage_use SET bytes = bytes - ?, allowance = allowance + ? "
            "WHERE owner_id = ?",
            {bytes, returnAllowance ? bytes : int64_t{0}, owner});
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

// Servers starting together on one PostgreSQL database take turns: the first counts, the
// others find nothing due. A start stopped halfway counts again what no record names yet.
std::size_t StorageQuota::countEarlierFiles(store::Connection& conn,
                                            const FileStorage& files) const {
  constexpr std::size_t kBatch = 1000;
  const auto now = clock_.nowMs();
  const auto rate = static_cast<int64_t>(limits_.bytesPerMinute);
  store::KeyLocks queue(conn, {store::lockKey("storage:census")});
  auto due = store::inTransaction(conn, store::Connection::TxMode::Read, [&] {
    return conn.queryOne("SELECT 1 AS due FROM storage_census").has_value();
  });
  if (!due) return 0;
  std::size_t counted = 0;
  std::vector<std::pair<StoredFile, std::string>> batch;  // with its owner
  auto record = [&] {
    counted += store::inTransaction(conn, store::Connection::TxMode::Write, [&] {
      std::map<std::string, int64_t> added;
      std::size_t recorded = 0;
      for (const auto& [file, owner] : batch) {
        auto bytes = static_cast<int64_t>(file.bytes);
        if (conn.execute(store::sql::insertIfAbsent(
                             "stored_file", {"path", "owner_id", "bytes", "create_time", "expires"},
                             {"path"}),
                         {file.path, owner, bytes, file.modifiedMs,
                          expiryOf(file.path, file.modifiedMs)}) == 0)
          continue;  // counted when it was stored
        added[owner] += bytes;
        ++recorded;
      }
      for (const auto& [owner, bytes] : added) {
        openAccount(conn, owner, rate, now);
        addBytes(conn, owner, bytes);
      }
      return recorded;
    });
    batch.clear();
  };
  for (std::string_view folder :
       {std::string_view("cloud-file"), std::string_view("avatar"), kExportFolder})
    files.visit(std::string(folder), [&](const StoredFile& file) {
      if (auto owner = folderOwner(file.path)) batch.emplace_back(file, *owner);
      if (batch.size() == kBatch) record();
      return true;
    });
  record();
  store::inTransaction(conn, store::Connection::TxMode::Write,
                       [&] { conn.execute("DELETE FROM storage_census"); });
  return counted;
}

}  // namespace pelor::files
