/*
 * Checks PermissionAuthority's verdict for a wire name, a window and a page URL. Most cases use
 * the embedded grant table, and a refusal must carry a reason. The scope test counts the allow and
 * deny entries a granted call gathers from its matching rules and the global list. The last test
 * builds a one-operation table to show that a matching deny outweighs a matching grant.
 */
#include "authority.h"

#include <gtest/gtest.h>

namespace ruvedoro::grants {
namespace {

constexpr const char* kOwnPage = "app://localhost/index.html#/login";
// A blob URL whose inner origin is the app's; the table treats it like a remote page, which may
// close its window but not fetch.
constexpr const char* kPrintBlob = "blob:app://localhost/4a7e-11";

struct Case {
  const char* wire;
  const char* window;
  const char* url;
  bool allowed;
};

TEST(AccessDecision, OperationWindowAndOrigin) {
  const Case table[] = {
      // the app's own page may call what is granted, from any window
      {"plugin:window|minimize", "main", kOwnPage, true},
      {"plugin:window|minimize", "printWindow", kOwnPage, true},
      {"plugin:window|minimize", "webWin", kOwnPage, true},
      {"plugin:dialog|save", "printWindow", kOwnPage, true},
      {"plugin:fs|write_file", "webWin", kOwnPage, true},
      {"plugin:updater|check", "printWindow", kOwnPage, true},
      {"plugin:webview|create_webview_window", "main", kOwnPage, true},
      {"plugin:notification|show", "printWindow", kOwnPage, true},
      {"plugin:tray|set_icon", "anything", kOwnPage, true},
      // operations without a grant
      {"plugin:window|set_size", "main", kOwnPage, false},
      {"plugin:app|app_show", "main", kOwnPage, false},
      {"plugin:fs|stat", "main", kOwnPage, false},
      {"plugin:shell|spawn", "main", kOwnPage, false},
      {"plugin:shell|kill", "main", kOwnPage, false},
      {"plugin:log|log", "main", kOwnPage, false},
      {"plugin:webview|webview_close", "main", kOwnPage, false},
      {"not-a-plugin", "main", kOwnPage, false},
      // remote pages: only message boxes and closing
      {"plugin:dialog|message", "webWin", "https://auth.example.com/cb?x=1", true},
      {"plugin:window|close", "webWin", "https://auth.example.com/", true},
      {"plugin:window|close", "printWindow", kPrintBlob, true},
      {"plugin:fs|write_file", "webWin", "https://auth.example.com/", false},
      {"plugin:shell|open", "webWin", "https://auth.example.com/", false},
      {"plugin:process|restart", "webWin", "https://auth.example.com/", false},
      {"plugin:updater|download_and_install", "main", "https://auth.example.com/", false},
      {"plugin:http|fetch", "printWindow", kPrintBlob, false},
      // plain http and look-alike origins are never the app's own
      {"plugin:dialog|message", "main", "http://evil.example/", false},
      {"plugin:window|minimize", "main", "http://localhost/", false},
      {"plugin:window|minimize", "main", "app://localhost.evil/", false},
      {"plugin:window|minimize", "main", "app://localhost:99/", false},
      {"plugin:window|minimize", "main", "", false},
  };
  const auto& authority = PermissionAuthority::embedded();
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.wire) + " from " + row.window + " at " + row.url);
    // Both window fields of the context get the row's window label, followed by the page URL.
    const auto decision = authority.check(row.wire, {row.window, row.window, row.url});
    EXPECT_EQ(decision.allowed, row.allowed) << decision.reason;
    if (!decision.allowed) {
      EXPECT_FALSE(decision.reason.empty());
    }
  }
}

TEST(AccessDecision, ScopesOfMatchingRules) {
  const auto& authority = PermissionAuthority::embedded();
  const auto exists = authority.check("plugin:fs|exists", {"main", "main", kOwnPage});
  ASSERT_TRUE(exists.allowed);
  // scope 1, scope 2, then the 15 global entries
  ASSERT_EQ(exists.scope.allow.size(), 17u);
  EXPECT_EQ(exists.scope.allow[0]["path"], "$APPDATA/*");
  EXPECT_EQ(exists.scope.allow[1]["path"], "$RESOURCE/*");
  // These nine deny entries equal, in count, the global fs deny list in the catalogue test.
  EXPECT_EQ(exists.scope.deny.size(), 9u);

  const auto write = authority.check("plugin:fs|write_file", {"main", "main", kOwnPage});
  // write_file has no rule with a scope, so only the 15 global entries are left.
  EXPECT_EQ(write.scope.allow.size(), 15u);

  const auto fetch = authority.check("plugin:http|fetch", {"main", "main", kOwnPage});
  ASSERT_EQ(fetch.scope.allow.size(), 6u);  // scope 3 once, no global HTTP scope
  EXPECT_EQ(fetch.scope.allow[5]["url"], "app://localhost");
  EXPECT_TRUE(fetch.localOrigin);

  // execute has no scope-bound rule, and the empty list shows that no global entries are added for
  // shell.
  EXPECT_TRUE(
      authority.check("plugin:shell|execute", {"main", "main", kOwnPage}).scope.allow.empty());
}

// A table whose only deny rule matches refuses the call although a grant exists.
TEST(AccessDecision, DenyRulesWin) {
  GrantTable table;
  // One local rule that matches every window label through the glob *, used both as a grant and as
  // a denial.
  GrantRule everywhere{Context::Local, std::nullopt, {LabelGlob("*")}, {}, std::nullopt};
  table.allowed.emplace("plugin:x|y", OperationGrant{"plugin:x|y", {everywhere}, {}});
  table.denied.emplace("plugin:x|y", OperationGrant{"plugin:x|y", {everywhere}, {}});
  PermissionAuthority authority({}, std::move(table), "app://localhost");
  EXPECT_FALSE(authority.check("plugin:x|y", {"main", "main", kOwnPage}).allowed);
}

}  // namespace
}  // namespace ruvedoro::grants
