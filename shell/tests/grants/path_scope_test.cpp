/*
 * Tests the grant path checks: normalising absolute paths, glob matching of path patterns,
 * resolving base-directory variables against a fake XDG home, and whether a command's granted
 * scope admits a given path. The fixture builds a throwaway tree under the temp directory. Its
 * BaseDirs reads a private environment map instead of the real process environment, so results
 * never depend on the user running the tests. admitted() chains the embedded authority's decision
 * with a PathScope built over that decision's scope.
 */
#include "path_scope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "authority.h"
#include "base_dirs.h"

namespace ruvedoro::grants {
namespace {

namespace fs = std::filesystem;

// Each row pairs an input with its expected normal form, and nullptr means the input must be
// rejected. That covers relative paths, the empty string and any ".." that climbs above the root:
// "/a/../../b" pops "a", then has nothing left to pop.
TEST(PathNormalisation, Table) {
  const std::pair<const char*, const char*> table[] = {
      {"/a/b/../c", "/a/c"}, {"/a//./b/", "/a/b"},    {"/", "/"},       {"/a/..", "/"},
      {"/..", nullptr},      {"/a/../../b", nullptr}, {"a/b", nullptr}, {"", nullptr},
  };
  for (const auto& [input, expected] : table) {
    auto out = normalise_absolute(input);
    // Streaming the input names the failing row in the test output.
    EXPECT_EQ(out, expected ? std::optional<fs::path>(expected) : std::nullopt) << input;
  }
}

TEST(PathGlob, Table) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case table[] = {
      {"/d/*", "/d/a.xlsx", true},
      {"/d/*", "/d/sub/a", false},
      {"/d/*", "/d/.hidden", true},
      {"/d/**", "/d/a/b/c", true},
      {"/d/**", "/d", true},
      {"/d/**", "/e/a", false},
      {"/d/x/**", "/d/xy/a", false},
      {"/d/*.pdf", "/d/a.pdf", true},
      {"/d/a/**/z", "/d/a/b/c/z", true},
      {"/d/a/**/z", "/d/a/z", true},
  };
  for (const auto& row : table)
    EXPECT_EQ(path_glob_match(row.pattern, row.path), row.matches)
        << row.pattern << " ~ " << row.path;
}

// A fake home with XDG folders, a symlink out of the app's data folder and one into it.
class PathScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid in the folder name keeps concurrent test processes apart, and remove_all clears
    // leftovers from a run that died before TearDown.
    root_ = fs::temp_directory_path() / ("ruvedoro-scope-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    env_ = {{"HOME", (root_ / "home").string()},
            {"XDG_DATA_HOME", (root_ / "home/.local/share").string()},
            {"XDG_CONFIG_HOME", (root_ / "home/.config").string()}};
    // The lambda stands in for getenv and reads only env_, so env_ must be filled first. Variables
    // missing from it, such as XDG_RUNTIME_DIR, count as unset. root_/"opt" serves as the resource
    // folder.
    dirs_ = BaseDirs::for_linux(
        "com.mrpf.ruvedoro",
        [this](const char* name) -> std::optional<std::string> {
          auto it = env_.find(name);
          return it == env_.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        root_ / "opt");
    appData_ = root_ / "home/.local/share/com.mrpf.ruvedoro";
    fs::create_directories(appData_ / "localstorage");
    fs::create_directories(root_ / "outside");
    fs::create_directories(root_ / "opt");
    // "escape" leads from inside app data to a folder outside it, and "shortcut" leads from home
    // into app data. FileSystemCalls expects admission to follow the link target, not the spelled
    // path.
    fs::create_symlink(root_ / "outside", appData_ / "escape");
    fs::create_symlink(appData_, root_ / "home/shortcut");
  }
  void TearDown() override { fs::remove_all(root_); }

  bool admitted(const char* wire, const fs::path& path) const {
    const auto decision =
        PermissionAuthority::embedded().check(wire, {"main", "main", "app://localhost/"});
    return decision.allowed && PathScope(decision.scope, *dirs_).admit(path.string()).has_value();
  }

  fs::path root_, appData_;
  std::map<std::string, std::string> env_;
  // Held as an optional because BaseDirs only comes into being in SetUp.
  std::optional<BaseDirs> dirs_;
};

TEST_F(PathScopeTest, VariablesResolveUnderXdg) {
  EXPECT_EQ(dirs_->resolve("$APPDATA"), appData_);
  // The name also resolves without a leading "$". The cache folder falls back to HOME/.cache,
  // since XDG_CACHE_HOME is not in env_.
  EXPECT_EQ(dirs_->resolve("APPCONFIG"), root_ / "home/.config/com.mrpf.ruvedoro");
  EXPECT_EQ(dirs_->resolve("$APPCACHE"), root_ / "home/.cache/com.mrpf.ruvedoro");
  EXPECT_EQ(dirs_->resolve("$RESOURCE"), root_ / "opt");
  EXPECT_EQ(dirs_->resolve("$DOCUMENT"), root_ / "home/Documents");
  EXPECT_FALSE(dirs_->resolve("$RUNTIME"));  // XDG_RUNTIME_DIR unset
  EXPECT_FALSE(dirs_->resolve("$NOPE"));
}

TEST_F(PathScopeTest, FileSystemCalls) {
  struct Case {
    const char* wire;
    fs::path path;
    bool admitted;
  };
  // In these rows, write_file reaches app data at any depth but not localstorage or cookies. ".."
  // that leaves app data is refused, and so are symlinks leading out. "exists" reaches one level
  // under opt only, and stat has no grant.
  const Case table[] = {
      {"plugin:fs|write_file", appData_ / "a.xlsx", true},
      {"plugin:fs|write_file", appData_ / "new/deep/a.xlsx", true},
      {"plugin:fs|write_file", appData_ / "localstorage/x", false},
      {"plugin:fs|write_file", appData_ / "cookies", false},
      {"plugin:fs|write_file", appData_ / "../../../../etc/passwd", false},
      {"plugin:fs|write_file", root_ / "home/Documents/a.pdf", false},
      {"plugin:fs|write_file", appData_ / "escape/x", false},     // symlink out of the folder
      {"plugin:fs|write_file", root_ / "home/shortcut/a", true},  // symlink into it
      {"plugin:fs|write_file", root_ / "home/shortcut/localstorage/x", false},
      {"plugin:fs|read_file", appData_ / "a.txt", true},
      {"plugin:fs|exists", root_ / "opt/a", true},
      {"plugin:fs|read_file", root_ / "opt/a", false},
      {"plugin:fs|exists", root_ / "opt/sub/a", false},
      {"plugin:fs|stat", appData_ / "a.txt", false},  // no grant at all
  };
  for (const auto& row : table)
    EXPECT_EQ(admitted(row.wire, row.path), row.admitted) << row.wire << " " << row.path;
  EXPECT_FALSE(
      PathScope(ScopeSet{{ScopeValue({{"path", "$APPDATA/**"}})}, {}}, *dirs_).admit("relative/a"));
}

}  // namespace
}  // namespace ruvedoro::grants
