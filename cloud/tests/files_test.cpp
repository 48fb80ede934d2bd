#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "files/file_storage.h"
#include "files/handoff_links.h"
#include "fixture.h"

using pelor::files::FileStorage;
namespace files = pelor::files;
namespace fixture = pelor::fixture;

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
