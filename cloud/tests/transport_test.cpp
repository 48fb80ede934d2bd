// The transport's parsers and the page folder, on their own.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <thread>

#include "fixture.h"
#include "transport/compressed_answers.h"
#include "transport/gzip.h"
#include "transport/json_body.h"
#include "transport/multipart.h"
#include "transport/static_files.h"

namespace {

using namespace pelor;
using namespace pelor::transport;

TEST(BoundedJson, RefusesNestingPastTheLimitAndMalformedText) {
  auto arrays = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    std::string text;
    bool parsed;
  } cases[] = {
      {R"({"a":[1,{"b":null}]})", true},
      {arrays(8), true},
      {arrays(9), false},
      {R"({"k":{)", false},  // cut short
      {R"({"a":1)", false},
      {"", false},
      {"\"\\ud800\"", false},  // a lone surrogate
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseBoundedJson(c.text, 8).has_value(), c.parsed) << c.text;
  EXPECT_EQ((*parseBoundedJson(R"({"a":[1,2]})"))["a"][1], 2);
}

TEST(Multipart, ReadsNamedPartsAndRefusesBrokenForms) {
  const std::string type = "multipart/form-data; boundary=XyZ";
  const std::string good =
      "preamble\r\n--XyZ\r\nContent-Disposition: form-data; name=\"cloudPath\"\r\n\r\n"
      "a/b.png\r\n--XyZ\r\ncontent-disposition: form-data; filename=\"name=x.png\"; "
      "name=\"file\"\r\nContent-Type: image/png\r\n\r\n\x89PNG\r\n--XY\r\n--XyZ--\r\n";
  auto parts = parseMultipart(type, good);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "cloudPath");
  EXPECT_EQ((*parts)[0].content, "a/b.png");
  EXPECT_EQ((*parts)[1].name, "file");
  EXPECT_EQ((*parts)[1].filename, "name=x.png");
  EXPECT_EQ((*parts)[1].content, "\x89PNG\r\n--XY");  // a near-boundary stays content
  EXPECT_TRUE(parseMultipart("multipart/form-data; boundary=\"XyZ\"", good));

  struct Case {
    std::string contentType, body;
  } broken[] = {
      {"application/json", good},
      {"multipart/form-data", good},
      {"multipart/form-data; boundary=" + std::string(71, 'b'), good},
      {type, good.substr(0, good.size() - 9)},  // no closing delimiter
      {type, "--XyZ\r\nContent-Disposition: form-data\r\n\r\nx\r\n--XyZ--"},  // no name
      {type, "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\nx\r\n--XyZ--"},
      {type, ""},
  };
  for (const auto& c : broken)
    EXPECT_FALSE(parseMultipart(c.contentType, c.body)) << c.contentType << " " << c.body;
}

TEST(StaticFiles, ServesOnlyInsideItsFolder) {
  fixture::TempDir dir;
  auto root = dir.path / "web";
  std::filesystem::create_directories(root / "assets");
  std::ofstream(root / "index.html") << "<title>x</title>";
  std::ofstream(root / "assets" / "app.js") << std::string(4000, 'a');
  std::ofstream(dir.path / "secret.txt") << "secret";
  std::filesystem::create_symlink(dir.path / "secret.txt", root / "link.txt");
  StaticFiles files(root);

  struct Case {
    std::string path;
    std::string body;  // "" when nothing is served
  } cases[] = {
      {"/", "<title>x</title>"},
      {"/index.html", "<title>x</title>"},
      {"//assets/./app.js", std::string(4000, 'a')},
      {"/../secret.txt", ""},
      {"/assets/../../secret.txt", ""},
      {"/link.txt", ""},
      {std::string("/index.html\0x", 13), ""},
      {"/missing.js", ""},
  };
  auto content = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const auto& c : cases) {
    auto found = files.find(c.path, false);
    EXPECT_EQ(found ? content(found->path) : "", c.body) << c.path;
    if (found) {
      EXPECT_FALSE(found->gzipped) << "streamed from its file";
    }
  }
  auto packed = files.find("/assets/app.js", true);
  ASSERT_TRUE(packed);
  ASSERT_TRUE(packed->gzipped);
  EXPECT_LT(packed->gzipped->size(), 200u);
  EXPECT_EQ(packed->contentType, "text/javascript; charset=utf-8");
  EXPECT_EQ(files.find("/assets/app.js", true)->gzipped, packed->gzipped);  // made once
  EXPECT_THROW(StaticFiles(dir.path / "none"), std::runtime_error);
}

// What a deflate state made for this one text gives: the bytes a reused state must match.
std::string freshGzip(const std::string& data, int level) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string gunzip(const std::string& packed) {
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : "<broken>";
}

TEST(Gzip, AReusedStateLeavesNothingOfTheTextBefore) {
  std::string rows;
  for (int i = 0; i < 4000; ++i)
    rows += "{\"_id\":\"" + std::to_string(i * 7919) + "\",\"name\":\"品名\"}";
  // Long then short, levels interleaved: a state left with the previous text or level shows.
  struct Case {
    std::string text;
    int level;
  } cases[] = {{rows, 6},
               {"", 6},
               {"{\"a\":1}", 9},
               {rows, 9},
               {rows.substr(0, 1500), 6},
               {std::string(70000, 'x'), 1},
               {rows.substr(3, 900), 6}};
  auto check = [&] {
    for (const auto& c : cases) {
      auto packed = gzip(c.text, c.level);
      EXPECT_EQ(packed, freshGzip(c.text, c.level)) << c.text.size() << " at " << c.level;
      EXPECT_EQ(gunzip(packed), c.text);
    }
  };
  check();
  check();
  std::thread(check).join();  // a thread's first use
}

// Only texts shared by many callers are kept compressed; a large answer of one call (the
// arrears report) would otherwise stay in memory until thousands more had come.
TEST(CompressedAnswers, KeepsOnlySharedTexts) {
  CompressedAnswers answers;
  auto text = std::make_shared<const std::string>("[1,2,3]");
  actions::Reply own{{{"code", 0}, {"message", ""}}, text};
  EXPECT_EQ(answers.find(own), nullptr);
  auto shared = own;
  shared.sharedText = true;
  auto gzipped = answers.find(shared);
  ASSERT_NE(gzipped, nullptr);
  EXPECT_EQ(answers.find(shared), gzipped) << "made once";
}

}  // namespace
