// Request-path resolution, content types and decompression against a small packed fixture, and
// a byte-for-byte round trip of the real front end that the shell embeds.
#include "assets/asset_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace ruvedoro::embedded {
const AssetTable& fixture_assets();
const AssetTable& web_assets();
}  // namespace ruvedoro::embedded

namespace ruvedoro {
namespace {

namespace fs = std::filesystem;

// Decompresses the entry, so contents can be compared as strings.
std::string text_of(const AssetTable& table, const AssetEntry& entry) {
  auto bytes = decompress_asset(table, entry);
  return {bytes.begin(), bytes.end()};
}

// Binary mode keeps the bytes exact; a file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetResolution, RequestPathsFindTheirFiles) {
  struct Case {
    const char* request;
    const char* key;
  };
  // Any request without a matching file falls back to /index.html, so every case expects a
  // non-null entry.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index", "/index.html"},
      {"/static/print", "/static/print/index.html"},
      {"/static/print/", "/static/print/index.html"},
      {"/static/js/app-Bq9Xz1Lk.js", "/static/js/app-Bq9Xz1Lk.js"},
      {"/static/css/a%2Db.css", "/static/css/a-b.css"},
      {"/static/css/a%2db.css", "/static/css/a-b.css"},
      {"/static/%E6%96%87%E6%A1%A3.txt", "/static/文档.txt"},
      {"/static/js/none.js", "/index.html"},  // a missing script gets the host page
      {"/sales/orders/detail", "/index.html"},
      {"/static/css/a%ZZb.css", "/index.html"},  // a malformed escape stays literal: no file
      {"/static/%FF.txt", "/index.html"},
  };
  const auto& table = embedded::fixture_assets();
  for (const auto& c : cases) {
    const AssetEntry* entry = resolve_asset(table, c.request);
    // ASSERT stops the test at the first request that resolves to nothing, before the null entry
    // is dereferenced.
    ASSERT_NE(entry, nullptr) << c.request;
    EXPECT_EQ(entry->key, c.key) << c.request;
  }
}

TEST(AssetResolution, NormalisesPathsStepByStep) {
  struct Case {
    const char* request;
    const char* normalised;
  };
  // Normalising drops one slash at each end, maps an empty path to index.html, decodes percent
  // escapes and replaces invalid UTF-8.
  const Case cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"///", "/"},  // only one slash is dropped at each end
      {"/a/b/", "a/b"},
      {"/a%2Fb", "a/b"},
      {"/%FF", "\xEF\xBF\xBD"},                 // invalid UTF-8 becomes U+FFFD
      {"/%E6%96", "\xEF\xBF\xBD"},              // a truncated sequence is one replacement
      {"/%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong forms are invalid byte by byte
      {"/%", "%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalize_request_path(c.request), c.normalised) << c.request;
}

TEST(AssetResolution, EmptyTableFindsNothing) {
  // A table with no entries and null data must not fall back to any page.
  const AssetTable empty{{}, {}, nullptr};
  EXPECT_EQ(resolve_asset(empty, "/"), nullptr);
}

TEST(AssetContent, DecompressesToTheStoredFiles) {
  const auto& table = embedded::fixture_assets();
  EXPECT_EQ(text_of(table, *table.find("/static/js/app-Bq9Xz1Lk.js")),
            "export const answer = 42;\n");
  // An empty stored file decompresses to an empty string, not an error.
  EXPECT_EQ(text_of(table, *table.find("/static/empty.txt")), "");
  EXPECT_EQ(text_of(table, *table.find("/static/文档.txt")), "中文\n");
}

TEST(AssetContent, DamagedStreamIsAnErrorNotGarbage) {
  const auto& table = embedded::fixture_assets();
  AssetEntry entry = *table.find("/index.html");
  // Decompression checks its output against the recorded size and throws on a mismatch.
  entry.size += 1;  // the stream no longer yields the recorded size
  EXPECT_THROW(decompress_asset(table, entry), std::runtime_error);
}

TEST(AssetContent, TypesByExtensionThenByContent) {
  const auto& table = embedded::fixture_assets();
  struct Case {
    const char* key;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/static/js/app-Bq9Xz1Lk.js", "text/javascript"},
      {"/static/css/a-b.css", "text/css"},
      {"/manifest.json", "application/json"},
      {"/static/images/dot.png", "image/png"},
      {"/static/empty.txt", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    auto bytes = decompress_asset(table, *table.find(c.key));
    EXPECT_EQ(asset_content_type(c.key, bytes), c.type) << c.key;
  }
  // A path with no known extension is typed by its content, here the GIF signature. A known
  // extension such as .ico or .svg wins even when the bytes are different or empty.
  const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 0};
  EXPECT_EQ(asset_content_type("/static/gif/x", gif), "image/gif");
  EXPECT_EQ(asset_content_type("/favicon.ico", gif), "image/vnd.microsoft.icon");
  EXPECT_EQ(asset_content_type("/static/x.svg", {}), "image/svg+xml");
}

TEST(EmbeddedFrontEnd, EveryFileRoundTripsByteForByte) {
  // The directory comes from a macro the build defines and holds the real front end.
  const fs::path dist = VENDALO_WEB_DIST;
  const auto& table = embedded::web_assets();
  std::set<std::string> on_disk;
  // Each regular file on disk must be embedded under its slash-prefixed relative path and
  // decompress to the same bytes.
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file()) continue;
    const std::string key = "/" + fs::relative(item.path(), dist).generic_string();
    on_disk.insert(key);
    const AssetEntry* entry = table.find(key);
    ASSERT_NE(entry, nullptr) << key << " is not embedded";
    auto bytes = decompress_asset(table, *entry);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), read_file(item.path())) << key;
  }
  // Every disk file was found in the table, so equal counts mean the table holds nothing extra.
  EXPECT_EQ(on_disk.size(), table.entries.size()) << "the table holds files that web/dist lacks";
  // "/" must resolve to the real host page.
  EXPECT_TRUE(text_of(table, *resolve_asset(table, "/")).starts_with("<!DOCTYPE html"));
}

}  // namespace
}  // namespace ruvedoro
