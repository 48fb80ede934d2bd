/*
 * Pins the permission catalogues held by the embedded PermissionAuthority: the services and their
 * order, the counts of permissions, default members and bundles for each, how operation
 * permissions are named, lookups by identifier, bundle expansion per platform and the shape of the
 * grant table built from them. expand takes the catalogue map, a service key, a bundle name and a
 * platform, and returns the qualified permissions, the operations and the scope lists they add up
 * to.
 */
#include "catalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "authority.h"
#include "embedded.h"

namespace ruvedoro::grants {
namespace {

// Returns the embedded authority's catalogues by reference.
const CatalogueMap& catalogues() { return PermissionAuthority::embedded().catalogues(); }

// Throws out_of_range with the key as its message when no catalogue matches, so the test fails
// instead of dereferencing null.
const ServiceCatalogue& catalogue(std::string_view key) {
  const auto* c = find_catalogue(catalogues(), key);
  if (!c) throw std::out_of_range(std::string(key));
  return *c;
}

// Keys come out in the map's iteration order, which the next test expects to be byte order.
std::vector<std::string> keys(const CatalogueMap& map) {
  std::vector<std::string> out;
  for (const auto& [key, c] : map) out.push_back(key);
  return out;
}

// A key that is a prefix of others, such as core, sorts before core:app, and every core key comes
// before dialog because 'c' < 'd'.
TEST(Catalogues, HoldEighteenServicesInByteOrder) {
  EXPECT_EQ(keys(catalogues()),
            (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu",
                                      "core:path", "core:resources", "core:tray", "core:webview",
                                      "core:window", "dialog", "fs", "http", "log", "notification",
                                      "process", "shell", "updater"}));
}

// Expected sizes for one service: its permissions, the members of its default bundle and its other
// bundles.
struct Counts {
  const char* key;
  std::size_t permissions;
  std::size_t defaultMembers;
  std::size_t bundles;
};

TEST(Catalogues, CountsPerService) {
  const Counts table[] = {
      {"core", 0, 9, 0},           {"core:app", 32, 8, 0},   {"core:event", 8, 4, 0},
      {"core:image", 10, 5, 0},    {"core:menu", 44, 22, 0}, {"core:path", 16, 8, 0},
      {"core:resources", 2, 1, 0}, {"core:tray", 24, 12, 0}, {"core:webview", 36, 4, 0},
      {"core:window", 158, 28, 0}, {"dialog", 10, 3, 0},     {"fs", 136, 3, 155},
      {"http", 10, 5, 0},          {"log", 2, 1, 0},         {"notification", 34, 17, 0},
      {"process", 4, 2, 0},        {"shell", 10, 1, 0},      {"updater", 8, 4, 0}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.key);
    const auto& c = catalogue(row.key);
    EXPECT_EQ(c.permissions.size(), row.permissions);
    ASSERT_TRUE(c.defaultBundle);
    EXPECT_EQ(c.defaultBundle->identifier, "default");
    // The description is present but empty, which is not the same as absent.
    EXPECT_EQ(c.defaultBundle->description, std::optional<std::string>(""));
    EXPECT_EQ(c.defaultBundle->members.size(), row.defaultMembers);
    EXPECT_EQ(c.bundles.size(), row.bundles);
    EXPECT_FALSE(c.globalScopeSchema);
  }
}

// Every operation permission of the single-operation catalogues comes as an allow/deny pair
// naming exactly one operation, without description, scopes, platforms or version.
TEST(Catalogues, OperationPermissionsComeInPlainPairs) {
  for (const auto& [key, c] : catalogues()) {
    // fs and dialog are skipped; their permissions may name several operations or an operation
    // other than their own name, as allow-write-file and deny-confirm show below.
    if (key == "fs" || key == "dialog") continue;
    for (const auto& [id, p] : c.permissions) {
      SCOPED_TRACE(key + ":" + id);
      EXPECT_EQ(p.identifier, id);
      EXPECT_EQ(p.allowedOperations.size() + p.deniedOperations.size(), 1u);
      EXPECT_FALSE(p.description || p.scopeAllow || p.scopeDeny || p.platforms || p.version);
      const bool allow = id.starts_with("allow-");
      // The prefix decides which list holds the one operation; at throws if the prefix and the
      // filled list disagree.
      const std::string op = allow ? p.allowedOperations.at(0) : p.deniedOperations.at(0);
      std::string hyphenated = op;
      // Operations use underscores and identifiers use hyphens, so read_text_file must be
      // allow-read-text-file or deny-read-text-file.
      std::replace(hyphenated.begin(), hyphenated.end(), '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + hyphenated);
      // Each half of a pair must find its counterpart.
      EXPECT_TRUE(find_permission(c, (allow ? "deny-" : "allow-") + hyphenated));
    }
  }
}

TEST(Catalogues, LookupsByReference) {
  const auto& core = catalogue("core");
  // core has no permissions of its own; its default bundle names other catalogues' bundles by full
  // key.
  EXPECT_EQ(find_bundle(core, "default")->members.front(), "core:path:default");
  EXPECT_EQ(find_permission(core, "allow-exit"), nullptr);

  const auto* exit = find_permission(catalogue("core:app"), "allow-exit");
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->allowedOperations, std::vector<std::string>{"exit"});
  EXPECT_TRUE(exit->deniedOperations.empty());
  const auto& appDefault = catalogue("core:app").defaultBundle->members;
  // allow-exit exists in core:app but is left out of its default bundle.
  EXPECT_EQ(std::count(appDefault.begin(), appDefault.end(), "allow-exit"), 0);

  const auto& fs = catalogue("fs");
  // None of these names is a bundle, and default is kept apart as defaultBundle rather than in
  // bundles.
  for (const char* permission : {"read-all", "read-meta", "read-files", "read-dirs", "scope"})
    EXPECT_EQ(fs.bundles.count(permission), 0u) << permission;
  EXPECT_EQ(fs.bundles.count("default"), 0u);
  EXPECT_EQ(find_bundle(fs, "allow-bin-read"), nullptr);
  // One permission may allow several operations: allow-write-file covers write_file, open and
  // write.
  EXPECT_EQ(find_permission(fs, "allow-write-file")->allowedOperations,
            (std::vector<std::string>{"write_file", "open", "write"}));
  EXPECT_EQ(find_permission(fs, "deny-write-file")->deniedOperations,
            std::vector<std::string>{"write_file"});
  // An identifier need not match its operation: deny-confirm denies message.
  EXPECT_EQ(find_permission(catalogue("dialog"), "deny-confirm")->deniedOperations,
            std::vector<std::string>{"message"});
  EXPECT_EQ(catalogue("updater").defaultBundle->members,
            (std::vector<std::string>{"allow-check", "allow-download", "allow-install",
                                      "allow-download-and-install"}));
  // absent, not empty
  EXPECT_FALSE(find_permission(fs, "scope")->scopeAllow);
  // scope-app-index, unlike scope, carries five allow entries.
  EXPECT_EQ(find_permission(fs, "scope-app-index")->scopeAllow->size(), 5u);
}

std::set<std::string> as_set(const std::vector<std::string>& list) {
  return {list.begin(), list.end()};
}

// Each bundle expands to permission names qualified with fs:, compared as sets so order does not
// matter.
TEST(Catalogues, BundleExpansion) {
  struct Case {
    const char* bundle;
    std::set<std::string> permissions;
  };
  const Case table[] = {
      {"allow-desktop-meta", {"fs:read-meta", "fs:scope-desktop-index"}},
      {"allow-desktop-meta-recursive", {"fs:read-meta", "fs:scope-desktop-recursive"}},
      {"allow-temp-read", {"fs:read-all", "fs:scope-temp"}},
      {"allow-temp-write",
       {"fs:allow-mkdir", "fs:allow-create", "fs:allow-copy-file", "fs:allow-remove",
        "fs:allow-rename", "fs:allow-truncate", "fs:allow-ftruncate", "fs:allow-write",
        "fs:allow-write-file", "fs:allow-write-text-file", "fs:scope-temp"}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.bundle);
    EXPECT_EQ(as_set(expand(catalogues(), "fs", row.bundle, "linux").permissions), row.permissions);
  }
  const auto read = expand(catalogues(), "fs", "allow-temp-read", "linux");
  // The read bundle adds no write operation.
  EXPECT_EQ(as_set(read.allowedOperations).count("write_file"), 0u);
  // allow-bin-read is not a bundle, as find_bundle showed above, so expand throws out_of_range.
  EXPECT_THROW(expand(catalogues(), "fs", "allow-bin-read", "linux"), std::out_of_range);

  const auto core = expand(catalogues(), "core", "default", "linux");
  // core's default reaches internal_toggle_maximize through its members but not app_show, which
  // core:app's default does not grant.
  EXPECT_EQ(as_set(core.allowedOperations).count("internal_toggle_maximize"), 1u);
  EXPECT_EQ(as_set(core.allowedOperations).count("app_show"), 0u);
}

// The file-system global scope is the fs default bundle expanded for this platform.
TEST(Catalogues, GlobalFsScopeIsTheDefaultBundleForLinux) {
  // The global fs scope must equal the linux expansion of the fs default bundle; the windows
  // expansion shows that the scope lists depend on the platform.
  const auto onLinux = expand(catalogues(), "fs", "default", "linux");
  const auto& global = PermissionAuthority::embedded().table().globalScopes.at("fs");
  EXPECT_EQ(global.allow, onLinux.scopeAllow);
  EXPECT_EQ(global.deny, onLinux.scopeDeny);
  EXPECT_EQ(global.allow.size(), 15u);
  EXPECT_EQ(global.deny.size(), 9u);
  const auto windows = expand(catalogues(), "fs", "default", "windows");
  // On windows, expansion leaves a single deny entry instead of the nine seen on linux.
  EXPECT_EQ(windows.scopeDeny, ScopeList{ScopeValue({{"path", "$APPLOCALDATA/EBWebView/**"}})});
}

// Every grant's wire name equals its key and holds at least one rule, and any scope id a rule
// names must exist in operationScopes; denials are empty and there are seven operation scopes.
TEST(GrantTable, Shape) {
  const auto& table = PermissionAuthority::embedded().table();
  EXPECT_EQ(table.allowed.size(), 151u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_EQ(table.operationScopes.size(), 7u);
  EXPECT_FALSE(table.hasAppOperations);
  for (const auto& [wire, grant] : table.allowed) {
    SCOPED_TRACE(wire);
    EXPECT_EQ(grant.wireName, wire);
    EXPECT_FALSE(grant.allowed.empty());
    for (const auto& rule : grant.allowed)
      if (rule.scopeId) {
        EXPECT_EQ(table.operationScopes.count(*rule.scopeId), 1u);
      }
  }
}

}  // namespace
}  // namespace ruvedoro::grants
