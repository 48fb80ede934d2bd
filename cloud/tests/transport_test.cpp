// The transport's parsers and the page folder, on their own.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <thread>

#include "fixture.h"
#include "transport/admission.h"
#include "transport/compressed_answers.h"
#include "transport/gzip.h"
#include "transport/json_body.h"
#include "transport/multipart.h"
#include "transport/static_files.h"

namespace {

using namespace pelor;
using namespace pelor::transport;

TEST(Admission, ClientsAreCountedByTheirNetwork) {
  struct Case {
    std::string address, network;
  } cases[] = {
      {"192.168.5.77", "192.168.5.0/24"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::ffff", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
      {"", ""},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(networkOf(c.address), c.network) << c.address;
}

// Connections whose owner waits for a request long enough may be closed for a newcomer: the
// one that waited longest, among the newcomer's own when its address or network is at its share.
TEST(Admission, NewcomersTakeThePlacesOfConnectionsWaitingLongest) {
  using namespace std::chrono_literals;
  Admission admission({.total = 4, .perAddress = 2, .perNetwork = 3, .reserve = 1});
  const Admission::Clock::time_point t0 = Admission::Clock::time_point{} + 1h;
  std::vector<std::string> closed;
  auto seat = [&](const std::string& address, Admission::Clock::time_point at, std::string name) {
    auto taken = admission.admit(address, at);
    if (taken) taken->closeWith([&closed, name] { closed.push_back(name); });
    return taken;
  };
  auto a1 = seat("10.0.0.1", t0, "a1"), a2 = seat("10.0.0.1", t0 + 100ms, "a2");
  auto b1 = seat("10.0.1.1", t0 + 200ms, "b1");
  ASSERT_TRUE(a1 && a2 && b1);
  EXPECT_FALSE(a1->reserved());

  // 10.0.0.1 at its share, none of its own waiting a second: refused, though others wait.
  EXPECT_FALSE(seat("10.0.0.1", t0 + 900ms, "a3"));
  // Then its longest-waiting goes, and no one else's.
  auto a3 = seat("10.0.0.1", t0 + 1100ms, "a3");
  ASSERT_TRUE(a3);
  EXPECT_EQ(closed, std::vector<std::string>{"a1"});
  EXPECT_FALSE(a1->serving()) << "a given-away place serves nothing more";

  // A connection serving a request is never closed; waiting again, it may be.
  ASSERT_TRUE(b1->serving());
  auto c1 = seat("10.0.2.1", t0 + 5s, "c1");  // the last place before the reserve: a2 goes
  EXPECT_EQ(closed, (std::vector<std::string>{"a1", "a2"}));
  ASSERT_TRUE(c1);
  EXPECT_FALSE(c1->reserved());
  ASSERT_TRUE(a3->serving() && c1->serving());
  auto d1 = seat("10.0.3.1", t0 + 5s, "d1");  // nobody waits: a reserved place
  ASSERT_TRUE(d1 && d1->serving());
  EXPECT_TRUE(d1->reserved());
  EXPECT_FALSE(seat("10.0.4.1", t0 + 5s, "e1")) << "every place taken";
  b1->waiting(t0 + 5s);
  EXPECT_FALSE(seat("10.0.4.1", t0 + 5500ms, "e1"));
  auto e1 = seat("10.0.4.1", t0 + 6s, "e1");
  ASSERT_TRUE(e1);
  EXPECT_EQ(closed, (std::vector<std::string>{"a1", "a2", "b1"}));
  EXPECT_EQ(admission.open(), 4u);

  // A place given back is free at once.
  d1.reset();
  EXPECT_EQ(admission.open(), 3u);
}

TEST(Admission, AnAccountAndACompanyHoldTheirShareOfTheReserve) {
  Admission admission({.total = 10,
                       .perAddress = 10,
                       .perNetwork = 10,
                       .reserve = 10,
                       .reservePerAccount = 2,
                       .reservePerCompany = 3});
  std::vector<std::unique_ptr<Admission::Seat>> seats;
  auto claim = [&](const std::string& account, const std::string& company) {
    seats.push_back(admission.admit("10.0.0.1", Admission::Clock::now()));
    return seats.back()->reserved() && seats.back()->claim(account, company);
  };
  struct Case {
    std::string account, company;
    bool held;
  } cases[] = {
      {"u1", "c1", true}, {"u1", "c1", true},  {"u1", "c2", false},  // the account's two
      {"u2", "c1", true}, {"u3", "c1", false},                       // the company's three
      {"u4", "", true},   {"u5", "", true},    {"u6", "", true},     // no company: no share
  };
  for (const auto& c : cases)
    EXPECT_EQ(claim(c.account, c.company), c.held) << c.account << " " << c.company;
  seats.front().reset();  // u1 and c1 give one back
  EXPECT_TRUE(claim("u3", "c1"));
}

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
