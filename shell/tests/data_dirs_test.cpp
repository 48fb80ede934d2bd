/*
 * Checks resolve_app_dirs, which names the data and cache folders for an app id from an
 * environment lookup passed in as a function, so each case brings its own map. Absolute XDG values
 * win, and HOME/.local/share and HOME/.cache are the fallback. With neither, the result holds a
 * string instead of AppDirs.
 */
#include "app/data_dirs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ruvedoro {
namespace {

TEST(AppDirs, FollowTheXdgRules) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    const char* data;
    const char* cache;
  };
  const Case cases[] = {
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/id", "/home/u/.cache/id"},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}}, "/d/id", "/c/id"},
      // Relative XDG values are ignored.
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}, {"XDG_CACHE_HOME", ""}},
       "/home/u/.local/share/id",
       "/home/u/.cache/id"},
      {{{"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}}, "/d/id", "/c/id"},
  };
  for (const auto& c : cases) {
    // The lookup answers nullopt for a name absent from the map, which differs from a name set to
    // an empty value, as XDG_CACHE_HOME is in the third case.
    auto dirs = resolve_app_dirs("id", [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    });
    ASSERT_TRUE(std::holds_alternative<AppDirs>(dirs));
    EXPECT_EQ(std::get<AppDirs>(dirs).data, c.data);
    EXPECT_EQ(std::get<AppDirs>(dirs).cache, c.cache);
  }
}

TEST(AppDirs, WithoutHomeOrXdgTheyCannotBeNamed) {
  auto dirs = resolve_app_dirs("id", [](const char*) { return std::optional<std::string>(); });
  EXPECT_TRUE(std::holds_alternative<std::string>(dirs));
}

}  // namespace
}  // namespace ruvedoro
