#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/schema.h"
#include "core/errors.h"
#include "files/file_storage.h"
#include "files/handoff_links.h"
#include "files/storage_quota.h"
#include "files/upload_policy.h"
#include "fixture.h"
#include "goods/goods_actions.h"
#include "shop_suite.h"

using namespace std::chrono_literals;

using nlohmann::json;
using pelor::files::FileStorage;
namespace files = pelor::files;
namespace fixture = pelor::fixture;

namespace {

// The disk's times are the system clock's.
int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// What the records count for an owner, and what its rows and the disk hold.
struct Use {
  int64_t counted, recorded, onDisk;
  bool operator==(const Use&) const = default;
};

Use useOf(pelor::store::Database& db, const FileStorage& storage, const std::string& owner) {
  auto conn = db.acquire();
  auto counted = conn->queryOne("SELECT bytes FROM storage_use WHERE owner_id = ?", {owner});
  int64_t recorded = 0, onDisk = 0;
  for (const auto& row :
       conn->query("SELECT path, bytes FROM stored_file WHERE owner_id = ? OR account_id = ?",
                   {owner, owner})) {
    recorded += row.integer("bytes");
    if (auto path = storage.locate(row.text("path")))
      onDisk += static_cast<int64_t>(std::filesystem::file_size(*path));
  }
  return {counted ? counted->integer("bytes") : 0, recorded, onDisk};
}

}  // namespace

TEST(FileStorage, PathsNeverLeaveTheFolder) {
  struct Case {
    std::string cloudPath;
    std::optional<std::string> safe;
  } cases[] = {
      {"avatar/a.png", "avatar/a.png"},
      {"/avatar//a.png", "avatar/a.png"},
      {"temp-cloud-file/202612/1-abcd.pdf", "temp-cloud-file/202612/1-abcd.pdf"},
      {"头像/照片.png", "头像/照片.png"},
      {"../etc/passwd", std::nullopt},
      {"a/../../b", std::nullopt},
      {"a/./b", std::nullopt},
      {"a\\..\\b", std::nullopt},
      {"c:/x", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {"", std::nullopt},
      {"///", std::nullopt},
      {std::string(600, 'a'), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FileStorage::safePath(c.cloudPath), c.safe) << c.cloudPath;
}

TEST(FileStorage, StoresUnderAnUnguessableNameAndServesOnlyRegularFilesInside) {
  pelor::fixture::TempDir dir;
  FileStorage storage(dir.path / "files");
  auto first = storage.save("a/b.png", "one"), second = storage.save("a/b.png", "two");
  ASSERT_TRUE(first && second);
  auto random = first->substr(4, 32);
  EXPECT_EQ(*first, "a/b-" + random + ".png");
  EXPECT_EQ(random.find_first_not_of("0123456789abcdef"), std::string::npos) << *first;
  EXPECT_NE(*first, *second);  // never replaced, never the name asked for
  EXPECT_FALSE(storage.locate("a/b.png"));
  auto found = storage.locate(*first);
  ASSERT_TRUE(found);
  std::ifstream in(*found);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "one");
  EXPECT_FALSE(storage.locate("a"));  // a folder
  EXPECT_FALSE(storage.locate("missing.png"));

  std::ofstream(dir.path / "secret.txt") << "x";
  std::filesystem::create_symlink(dir.path / "secret.txt", dir.path / "files" / "link.txt");
  EXPECT_FALSE(storage.locate("link.txt"));
}

TEST(FileStorage, UnusablePathsAreRefusedNotFailed) {
  pelor::fixture::TempDir dir;
  FileStorage storage(dir.path / "files");
  auto file = storage.save("a/b.png", "one");
  ASSERT_TRUE(file);
  const std::string longest(FileStorage::kMaxSegmentBytes - FileStorage::kRandomSuffixBytes, 'n');
  struct Case {
    std::string cloudPath;
    bool stored;
  } cases[] = {
      {*file + "/c.png", false},  // under an existing file
      {"a/" + longest, true},
      {"a/" + longest + "x", false},  // no room left for the random part
      {std::string(256, 'f') + "/c.png", false},
      {"a/\xFF.png", false},  // not UTF-8
  };
  for (const auto& c : cases)
    EXPECT_EQ(storage.save(c.cloudPath, "x").has_value(), c.stored) << c.cloudPath;
}

TEST(FileStorage, TemporariesLiveApartAndAreClearedAtStart) {
  pelor::fixture::TempDir dir;
  auto temporaries = dir.path / "upload-tmp";
  std::filesystem::create_directories(dir.path / "files");
  std::filesystem::create_directories(temporaries);
  std::ofstream(temporaries / "left-by-a-crash") << "x";
  std::ofstream(dir.path / "files" / ".upload-0123") << "x";  // where older versions wrote them
  FileStorage storage(dir.path / "files");
  EXPECT_TRUE(std::filesystem::is_empty(temporaries));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "files" / ".upload-0123"));
  ASSERT_TRUE(storage.save("a/b.png", "one"));
  EXPECT_TRUE(std::filesystem::is_empty(temporaries));
}

TEST(FileStorage, ContentTypesAndUrls) {
  EXPECT_EQ(FileStorage::contentType("a/B.PNG"), "image/png");
  EXPECT_EQ(FileStorage::contentType("x.html"), "application/octet-stream");
  EXPECT_EQ(FileStorage::urlPath("头 像/a b.png"), "%E5%A4%B4%20%E5%83%8F/a%20b.png");
}

TEST(HandoffLinks, SignedForOneFileAndOneDayWithAKeyKeptAcrossStarts) {
  fixture::TempDir dir;
  auto keyFile = dir.path / "handoff.key";
  const std::string file = "temp-print-file/202612/1-abcd-00.pdf";
  files::HandoffLinks links(keyFile);
  const int64_t now = 1'800'000'000'000;
  auto query = links.query(file, now);
  EXPECT_TRUE(links.opens(file, query, now));
  EXPECT_TRUE(links.opens(file, query, now + files::HandoffLinks::kLifetimeMs - 1));
  EXPECT_FALSE(links.opens(file, query, now + files::HandoffLinks::kLifetimeMs));
  EXPECT_FALSE(links.opens("temp-print-file/202612/other.pdf", query, now));
  EXPECT_FALSE(links.opens(file, "", now));
  // The same key after a restart; a new folder gets its own.
  EXPECT_TRUE(files::HandoffLinks(keyFile).opens(file, query, now));
  EXPECT_FALSE(files::HandoffLinks(dir.path / "other.key").opens(file, query, now));
  EXPECT_TRUE(files::HandoffLinks::holds(file));
  EXPECT_FALSE(files::HandoffLinks::holds("temp-print-file"));
  EXPECT_FALSE(files::HandoffLinks::holds("temp-print-files/a.pdf"));
}

TEST(FileStorage, OldFilesOfAFolderAreRemovedOthersKept) {
  fixture::TempDir dir;
  files::FileStorage storage(dir.path / "files");
  auto old = *storage.save("temp-print-file/202612/a.pdf", "%PDF");
  auto kept = *storage.save("cloud-file/c1/goods/a.png", "PNG");
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  EXPECT_EQ(storage.removeOlderThan("temp-print-file", now - 60'000), 0u);
  EXPECT_EQ(storage.removeOlderThan("temp-print-file", now + 60'000), 1u);
  EXPECT_FALSE(storage.locate(old));
  EXPECT_TRUE(storage.locate(kept));
}

// Hand-off files counted for the uploading account alone: under a company's quota, each member
// could store as much again in temp-cloud-file/. An upload counts for the company it is made in
// and for the account.
TEST(UploadPolicy, UploadsCountForTheCompanyTheyAreMadeInAndTheUploader) {
  using Owners = std::vector<std::string>;
  struct Case {
    std::string cloudPath, companyId;
    Owners owners;
  } cases[] = {
      {"cloud-file/c1/goods/a.png", "", {"c1", "u1"}},
      {"/cloud-file//c1/logo/a.png", "c2", {"c1", "u1"}},  // the folder says which
      {"cloud-file/u1/avatar/a.png", "c1", {"u1"}},
      {"avatar/u1/a.png", "", {"u1"}},
      {"temp-cloud-file/202612/1-abcd.pdf", "c1", {"c1", "u1"}},
      {"temp-print-file/202612/1-abcd.pdf", "c2", {"c2", "u1"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(files::storageOwners("u1", c.cloudPath, c.companyId), c.owners) << c.cloudPath;
}

// 25 uploads of 20 MB by a new company were all taken in 4 s: a company's files now have a
// quota and its uploads a rate, and what is refused leaves nothing behind.
class StorageQuotaTest : public ::testing::Test {
 protected:
  static constexpr std::uint64_t kKiB = 1024;
  fixture::Fixture f;
  files::StorageQuota quota{f.clock, {.quotaBytes = 1000 * kKiB, .bytesPerMinute = 700 * kKiB}};

  // The stored path, or the refusal's code.
  std::string store(const std::string& cloudPath, std::size_t kib,
                    const std::vector<std::string>& owners = {"c1"}) {
    auto conn = f.db.acquire();
    try {
      auto stored =
          quota.store(*conn, f.services.files, owners, cloudPath, std::string(kib * kKiB, 'x'));
      return stored.value_or("unusable path");
    } catch (const pelor::PlatformError& e) {
      EXPECT_EQ(e.status(), 403);
      return e.code() + ": " + e.what();
    }
  }
  Use use(const std::string& owner = "c1") { return useOf(f.db, f.services.files, owner); }
  std::size_t filesUnder(const std::string& folder) {
    return f.services.files.list(folder, 1000, 1000).size();
  }
};

TEST_F(StorageQuotaTest, RefusedPastTheQuotaOrTheRateWithNothingWritten) {
  EXPECT_TRUE(store("cloud-file/c1/goods/a.png", 400).starts_with("cloud-file/c1/goods/a-"));
  EXPECT_EQ(store("cloud-file/c1/goods/b.png", 400),
            "upload-rate-limited: 上传过于频繁, 请 9 秒后重试");  // 300 KB left: 100 KB more
  f.clock.now += 9'000;
  EXPECT_TRUE(store("cloud-file/c1/goods/b.png", 400).starts_with("cloud-file/c1/goods/b-"));
  f.clock.now += 60'000;
  EXPECT_EQ(store("cloud-file/c1/goods/c.png", 300),
            "storage-quota-exceeded: 存储空间不足: 已用 0.8 MB, 上限 1.0 MB");
  EXPECT_TRUE(store("cloud-file/c1/goods/c.png", 200).starts_with("cloud-file/c1/goods/c-"));
  EXPECT_EQ(filesUnder("cloud-file/c1"), 3u);
  EXPECT_EQ(use(), (Use{1000 * kKiB, 1000 * kKiB, 1000 * kKiB}));
  // Each owner has its own.
  EXPECT_TRUE(store("cloud-file/c2/goods/a.png", 600, {"c2"}).starts_with("cloud-file/c2/"));

  // A path that cannot be stored costs nothing, neither quota nor rate.
  auto stored = store("temp-cloud-file/1.pdf", 300, {"u1"});
  f.clock.now += 60'000;
  EXPECT_EQ(store(stored + "/under-a-file.png", 700, {"u1"}), "unusable path");
  EXPECT_EQ(use("u1"), (Use{300 * kKiB, 300 * kKiB, 300 * kKiB}));
  EXPECT_TRUE(store("temp-cloud-file/2.pdf", 700, {"u1"}).starts_with("temp-cloud-file/2-"));
}

TEST_F(StorageQuotaTest, UploadsAtOnceNeverPassTheQuotaTogether) {
  files::StorageQuota roomy{f.clock, {.quotaBytes = 1000 * kKiB, .bytesPerMinute = 100'000 * kKiB}};
  std::atomic<int> stored{0}, refused{0};
  std::vector<std::thread> uploads;
  for (int i = 0; i < 8; ++i)
    uploads.emplace_back([&, i] {
      auto conn = f.db.acquire();
      try {
        roomy.store(*conn, f.services.files, {"c1"}, "cloud-file/c1/goods/" + std::to_string(i),
                    std::string(300 * kKiB, 'x'));
        ++stored;
      } catch (const pelor::PlatformError& e) {
        EXPECT_EQ(e.code(), "storage-quota-exceeded");
        ++refused;
      }
    });
  for (auto& upload : uploads) upload.join();
  EXPECT_EQ(stored, 3);
  EXPECT_EQ(refused, 5);
  EXPECT_EQ(filesUnder("cloud-file/c1"), 3u);
  EXPECT_EQ(use(), (Use{900 * kKiB, 900 * kKiB, 900 * kKiB}));
}

TEST_F(StorageQuotaTest, TemporaryFilesGoAfterADayAndGiveTheirBytesBack) {
  // A minute back: a file's time on the disk may lag the system clock by a tick.
  f.clock.now = systemNowMs() - 60'000;
  auto kept = store("cloud-file/u1/avatar/a.png", 100, {"u1"});
  auto handedOff = store("temp-print-file/202612/1-abcd.pdf", 100, {"u1"});
  f.clock.now += 12 * 3600'000LL;
  auto later = store("temp-cloud-file/202612/2-abcd.pdf", 100, {"u1"});
  // One a crash or an older version left, recorded nowhere: it goes by its age on the disk.
  auto unrecorded = *f.services.files.save("temp-print-file/202612/old.pdf", "x");
  std::filesystem::last_write_time(*f.services.files.locate(unrecorded),
                                   std::filesystem::file_time_type::clock::now() - 48h);
  auto sweep = [&] {
    auto conn = f.db.acquire();
    return quota.sweep(*conn, f.services.files);
  };

  EXPECT_EQ(sweep(), 1u);
  EXPECT_FALSE(f.services.files.locate(unrecorded));
  f.clock.now += 12 * 3600'000LL;
  EXPECT_EQ(sweep(), 1u);
  EXPECT_FALSE(f.services.files.locate(handedOff));
  EXPECT_TRUE(f.services.files.locate(later));
  EXPECT_EQ(use("u1"), (Use{200 * kKiB, 200 * kKiB, 200 * kKiB}));
  f.clock.now += 12 * 3600'000LL;
  EXPECT_EQ(sweep(), 1u);
  EXPECT_TRUE(f.services.files.locate(kept));
  EXPECT_EQ(use("u1"), (Use{100 * kKiB, 100 * kKiB, 100 * kKiB}));
}

// A member's upload counts for its company and its account: refused when either has no room,
// with nothing counted for the other, and the sweep gives both their bytes back.
TEST_F(StorageQuotaTest, AMembersUploadCountsForItsCompanyAndItsAccount) {
  EXPECT_TRUE(store("cloud-file/c1/goods/a.png", 600, {"c1", "u1"}).starts_with("cloud-file/"));
  f.clock.now += 60'000;
  EXPECT_TRUE(store("temp-cloud-file/1.pdf", 300, {"c1", "u2"}).starts_with("temp-cloud-file/"));
  f.clock.now += 60'000;
  EXPECT_EQ(store("temp-cloud-file/2.pdf", 200, {"c1", "u3"}),
            "storage-quota-exceeded: 存储空间不足: 已用 0.9 MB, 上限 1.0 MB");
  EXPECT_EQ(store("temp-cloud-file/3.pdf", 500, {"c2", "u1"}),
            "storage-quota-exceeded: 存储空间不足: 已用 0.6 MB, 上限 1.0 MB");
  EXPECT_EQ(filesUnder("temp-cloud-file"), 1u);
  EXPECT_EQ(use("c1"), (Use{900 * kKiB, 900 * kKiB, 900 * kKiB}));
  EXPECT_EQ(use("u1"), (Use{600 * kKiB, 600 * kKiB, 600 * kKiB}));
  EXPECT_EQ(use("u2"), (Use{300 * kKiB, 300 * kKiB, 300 * kKiB}));
  EXPECT_EQ(use("u3"), (Use{0, 0, 0}));
  EXPECT_EQ(use("c2"), (Use{0, 0, 0}));

  f.clock.now += 25 * 3600'000LL;
  auto conn = f.db.acquire();
  EXPECT_EQ(quota.sweep(*conn, f.services.files), 1u);
  EXPECT_EQ(use("c1"), (Use{600 * kKiB, 600 * kKiB, 600 * kKiB}));
  EXPECT_EQ(use("u2"), (Use{0, 0, 0}));
}

// Spreadsheet exports were kept forever and counted for no one, so a member who may export could
// fill the disk by exporting again and again: they count toward their company's quota, and go a
// day later with their bytes given back.
class ExportStorageTest : public fixture::ShopSuite {
 protected:
  void SetUp() override {
    f.clock.now = systemNowMs() - 60'000;
    pelor::goods::registerGoodsActions(table);
    openShop();
  }
  // The stored path of a new export.
  std::string exportGoods() {
    auto url = ok("goods/index/exportGoods", {{"keyword", ""}})["fileUrl"].get<std::string>();
    return url.substr(url.find("/file/") + 6);
  }
  int64_t bytesOf(const std::string& stored) {
    auto path = f.services.files.locate(stored);
    return path ? static_cast<int64_t>(std::filesystem::file_size(*path)) : 0;
  }
  std::size_t sweep() {
    auto conn = f.db.acquire();
    return f.services.storage.sweep(*conn, f.services.files);
  }
};

TEST_F(ExportStorageTest, AnExportCountsForItsCompanyUntilTheSweepTakesItADayLater) {
  auto first = exportGoods();
  f.clock.now += 12 * 3600'000LL;
  auto second = exportGoods();
  auto one = bytesOf(first), other = bytesOf(second);
  ASSERT_GT(one, 0);
  ASSERT_GT(other, 0);
  EXPECT_EQ(useOf(f.db, f.services.files, shop), (Use{one + other, one + other, one + other}));

  f.clock.now += 12 * 3600'000LL;
  EXPECT_EQ(sweep(), 1u);
  EXPECT_FALSE(f.services.files.locate(first));
  EXPECT_TRUE(f.services.files.locate(second));
  EXPECT_EQ(useOf(f.db, f.services.files, shop), (Use{other, other, other}));
  f.clock.now += 12 * 3600'000LL;
  EXPECT_EQ(sweep(), 1u);
  EXPECT_EQ(useOf(f.db, f.services.files, shop), (Use{0, 0, 0}));
}

// Files stored before uploads were counted counted for no one, so a company that had filled its
// storage before the upgrade could go on filling it. The first start after the upgrade counts
// each file whose folder names its owner, once, beside those counted since.
TEST(StorageCensus, AnUpgradedFolderCountsItsFilesOnceForTheOwnersTheirFoldersName) {
  fixture::TempDir dir;
  fixture::TestStore where{dir.path};
  auto db = where.open();
  pelor::store::migrate(*db, pelor::schemaSteps(), 38);  // the version that began counting
  fixture::FakeClock clock;
  clock.now = systemNowMs() - 60'000;
  FileStorage storage(dir.path / "files");
  files::StorageQuota quota(clock, {});
  struct Earlier {
    std::string cloudPath;
    std::size_t bytes;
    std::chrono::hours age;
  } earlier[] = {
      {"cloud-file/c1/goods/a.png", 300, 0h},
      {"cloud-file/c1/logo/b.png", 200, 0h},
      {"cloud-file/u1/avatar/a.png", 50, 0h},
      {"avatar/u1/b.png", 70, 0h},
      {"export/c1/goods-1.xlsx", 400, 0h},
      {"export/c2/goods-1.xlsx", 100, 48h},      // its day is over
      {"temp-cloud-file/202612/1.pdf", 80, 0h},  // whose it is nothing says: it goes by its age
      {"cloud-file/c1/a.png", 90, 0h},           // where no upload could have put it
  };
  for (const auto& file : earlier) {
    auto stored = storage.save(file.cloudPath, std::string(file.bytes, 'x'));
    ASSERT_TRUE(stored) << file.cloudPath;
    std::filesystem::last_write_time(*storage.locate(*stored),
                                     std::filesystem::file_time_type::clock::now() - file.age);
  }
  // The upgrade comes before the next upload, which the census then finds counted already.
  pelor::store::migrate(*db, pelor::schemaSteps());
  auto conn = db->acquire();
  ASSERT_TRUE(
      quota.store(*conn, storage, {"c1"}, "cloud-file/c1/goods/c.png", std::string(500, 'x')));
  auto uses = [&] {
    std::vector<Use> out;
    for (const char* owner : {"c1", "u1", "c2"}) out.push_back(useOf(*db, storage, owner));
    return out;
  };
  const std::vector<Use> counted = {{1400, 1400, 1400}, {120, 120, 120}, {100, 100, 100}};

  EXPECT_EQ(quota.countEarlierFiles(*conn, storage), 6u);
  EXPECT_EQ(uses(), counted);
  EXPECT_EQ(quota.countEarlierFiles(*conn, storage), 0u);  // once
  // A start stopped halfway counts again, and no file twice.
  conn->execute("INSERT INTO storage_census (due) VALUES (1)");
  EXPECT_EQ(quota.countEarlierFiles(*conn, storage), 0u);
  EXPECT_EQ(uses(), counted);
  EXPECT_EQ(conn->queryOne("SELECT COUNT(*) AS n FROM stored_file")->integer("n"), 7);

  EXPECT_EQ(quota.sweep(*conn, storage), 1u);
  EXPECT_EQ(useOf(*db, storage, {"c2"}), (Use{0, 0, 0}));
}
