// The compiled configuration as the program sees it after start-up.
#include "config/shell_config.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/app_context.h"

namespace ruvedoro {
namespace {

const AssetTable kNoAssets{{}, {}, nullptr};

TEST(ShellConfig, IdentityAndBuildSettings) {
  const auto context = build_app_context(kNoAssets);
  const auto& c = context.config;
  EXPECT_EQ(c.productName, "VendaloV2.0");
  EXPECT_EQ(c.mainBinaryName, "ruvedoro");
  EXPECT_EQ(c.version, "2.0.49");
  EXPECT_EQ(c.identifier, "com.mrpf.ruvedoro");
  EXPECT_EQ(c.devUrl, "http://localhost:5175/dist/");
  EXPECT_EQ(c.frontendDist, "../dist");
  // The expected vector fixes the order of the three scope patterns as well as their contents.
  EXPECT_EQ(c.assetProtocolScope,
            (std::vector<std::string>{"$RESOURCE/*", "$APPDATA/ruvedoro.db", "$APPDATA/*"}));
  EXPECT_EQ(c.bundleIcons.size(), 6u);
  EXPECT_EQ(c.plugins["updater"]["dangerousInsecureTransportProtocol"], true);
  EXPECT_EQ(c.plugins["updater"]["windows"]["installMode"], "passive");
  EXPECT_FALSE(context.default_icon_png.empty());
}

TEST(ShellConfig, PackageInformation) {
  const auto package = build_app_context(kNoAssets).package;
  EXPECT_EQ(package.name, "VendaloV2.0");
  // The package version "2.0.49" parses to major 2, minor 0, patch 49 and an empty prerelease.
  EXPECT_EQ(package.version, (SemVer{2, 0, 49, ""}));
  EXPECT_EQ(package.description, "pelor-app-pc");
  EXPECT_EQ(package.packageName, "app");
}

TEST(ShellConfig, TheOneMainWindow) {
  const auto windows = build_app_context(kNoAssets).config.windows;
  ASSERT_EQ(windows.size(), 1u);
  const WindowSpec& w = windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "VendaloV2.0");
  EXPECT_EQ(w.width, 1280.0);
  EXPECT_EQ(w.height, 800.0);
  EXPECT_EQ(w.minWidth, 700.0);
  EXPECT_EQ(w.minHeight, 500.0);
  // No maximum size and no fixed position are set.
  EXPECT_FALSE(w.maxWidth || w.maxHeight || w.x || w.y);
  EXPECT_TRUE(w.center && w.shadow && w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.focus && w.focusable && w.visible && w.dragDropEnabled);
  // The main window has no decorations and devtools disabled.
  EXPECT_FALSE(w.decorations || w.fullscreen || w.maximized || w.transparent || w.alwaysOnTop ||
               w.skipTaskbar || w.incognito || w.javascriptDisabled || w.devtools);
  EXPECT_FALSE(w.userAgent || w.backgroundColor || w.parent || w.dataDirectory);
}

TEST(WindowSpec, OptionsAPageSendsKeepDefaultsForWhatTheyOmit) {
  // Fields a page sends override the defaults, and an explicit null such as minWidth leaves the
  // field unset. The defaults differ from the main window: decorations stay on, while center and
  // create stay off.
  const auto spec = parse_window_spec(nlohmann::json{{"label", "printWindow"},
                                                     {"title", "打印窗口"},
                                                     {"width", 800},
                                                     {"height", 600},
                                                     {"alwaysOnTop", true},
                                                     {"minWidth", nullptr}});
  EXPECT_EQ(spec.label, "printWindow");
  EXPECT_EQ(spec.title, "打印窗口");
  EXPECT_EQ(spec.width, 800.0);
  EXPECT_TRUE(spec.alwaysOnTop);
  EXPECT_TRUE(spec.decorations && spec.resizable && spec.visible);
  EXPECT_FALSE(spec.center || spec.create || spec.minWidth);
  // A wrongly typed value throws instead of being converted or ignored.
  EXPECT_THROW(parse_window_spec(nlohmann::json{{"width", "wide"}}), nlohmann::json::exception);
}

TEST(ShellConfig, OpenPatternAdmitsSchemeAddressesOnly) {
  const std::regex open(
      build_app_context(kNoAssets).config.plugins["shell"]["open"].get<std::string>());
  struct Case {
    const char* address;
    bool passes;
  };
  const Case cases[] = {
      {"https://www.example.com/help", true},
      {"qvtprint://print?task=1", true},
      {"C:\\Users\\a\\report.pdf", false},
      {"/home/u/report.pdf", false},
      {"tel:10086", false},
      {"https:// spaced", false},
  };
  for (const auto& c : cases) EXPECT_EQ(std::regex_search(c.address, open), c.passes) << c.address;
}

TEST(SemVer, ParsesAndOrders) {
  // Build metadata after "+" is dropped, while the prerelease "beta.1" is kept.
  EXPECT_EQ(parse_semver("2.0.49"), (SemVer{2, 0, 49, ""}));
  EXPECT_EQ(parse_semver("1.2.3-beta.1+build5"), (SemVer{1, 2, 3, "beta.1"}));
  // Refused are missing or extra parts, leading zeros, non-digits, a negative part and an empty
  // prerelease.
  for (const char* bad : {"", "2.0", "2.0.49.1", "02.0.1", "2.x.1", "2.0.-1", "2.0.1-"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
  // Fields compare numerically in order: 49 < 50 on patch, and minor 1 > 0 outweighs any patch.
  EXPECT_LT(*parse_semver("2.0.49"), *parse_semver("2.0.50"));
  EXPECT_LT(*parse_semver("2.0.49"), *parse_semver("2.1.0"));
}

TEST(ShellConfig, UnparsablePackageVersionIsAnError) {
  // Only the version is corrupted, so the throw can come only from version parsing.
  nlohmann::json document = embedded_config_document();
  document["package"]["version"] = "two";
  EXPECT_THROW(parse_package_info(document), std::runtime_error);
}

}  // namespace
}  // namespace ruvedoro
