/*
 * Exercises replace_file_atomically in a temporary folder per test holding one file with mode
 * 0750. A success must swap the contents, keep the mode and leave that file as the folder's only
 * entry; a failure must return an error, keep the old file and leave no temporary beside it.
 */
#include "install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "test_files.h"

namespace ruvedoro::updater {
namespace {

namespace fs = std::filesystem;

using test_files::read_file;

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes running at once out of each other's
    // way.
    dir_ = fs::temp_directory_path() / ("ruvedoro-install-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    target_ = dir_ / "ruvedoro";
    std::ofstream(target_) << "old program";
    fs::permissions(target_, fs::perms(0750));
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_, target_;
};

TEST_F(InstallTest, ReplacesTheFileKeepingItsModeAndLeavesNoTemporary) {
  const std::string next = "new program";
  auto error = replace_file_atomically(
      target_, std::span(reinterpret_cast<const std::uint8_t*>(next.data()), next.size()));
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(read_file(target_), next);
  EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all, fs::perms(0750));
  // Only the target remains, so the temporary written before the swap was renamed into place.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(InstallTest, AFailureLeavesTheOldFile) {
  // a directory where the file should go: the rename fails, the temporary is removed
  const fs::path blocked = dir_ / "blocked";
  fs::create_directories(blocked / "inside");
  const std::uint8_t next[] = {1, 2, 3};
  // A truthy result is an error message; the rename onto a directory that is not empty fails and
  // the directory is left as it was.
  EXPECT_TRUE(replace_file_atomically(blocked, next));
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  EXPECT_TRUE(replace_file_atomically(dir_ / "missing/ruvedoro", next));
  EXPECT_EQ(read_file(target_), "old program");
  // Two entries, the target and the blocked directory: neither failure left a temporary behind,
  // and no "missing" folder was created.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace ruvedoro::updater
