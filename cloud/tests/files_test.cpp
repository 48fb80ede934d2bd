#include <gtest/gtest.h>

#include <fstream>

#include "files/file_storage.h"
#include "fixture.h"

using pelor::files::FileStorage;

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

TEST(FileStorage, StoresOnceAndServesOnlyRegularFilesInside) {
  pelor::fixture::TempDir dir;
  FileStorage storage(dir.path / "files");
  EXPECT_EQ(storage.save("a/b.png", "one"), "a/b.png");
  EXPECT_EQ(storage.save("a/b.png", "two"), std::nullopt);  // never replaced
  auto found = storage.locate("a/b.png");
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

TEST(FileStorage, ContentTypesAndUrls) {
  EXPECT_EQ(FileStorage::contentType("a/B.PNG"), "image/png");
  EXPECT_EQ(FileStorage::contentType("x.html"), "application/octet-stream");
  EXPECT_EQ(FileStorage::urlPath("头 像/a b.png"), "%E5%A4%B4%20%E5%83%8F/a%20b.png");
}
