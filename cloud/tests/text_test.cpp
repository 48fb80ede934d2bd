#include "core/text.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/company_calendar.h"
#include "core/company_calendar.h"
#include "core/ids.h"
#include "core/json_text.h"
#include "core/money.h"
#include "core/pinyin.h"

using namespace pelor;

TEST(Text, Utf8IsCheckedAndCutOnlyAtCharacterBoundaries) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"abc", true},
      {"商户名称", true},
      {"\xF0\x9F\x98\x80", true},   // four bytes
      {"\x80", false},              // stray continuation
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"ok\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(text::validUtf8(c.text), c.valid) << c.text;

  std::string chinese = "商户名称";  // 3 bytes each
  for (std::size_t max = 0; max <= chinese.size() + 1; ++max) {
    auto cut = text::truncateUtf8(chinese, max);
    EXPECT_TRUE(text::validUtf8(cut)) << max;
    EXPECT_EQ(cut.size(), std::min(chinese.size(), max / 3 * 3)) << max;
  }
}

TEST(Text, NamesRefuseControlAndReorderingCharacters) {
  struct Case {
    std::string name;
    bool clean;
  } cases[] = {
      {"张三", true},
      {"Shop 1", true},
      {"a", false},  // too short
      {"12345678901234567", false},
      {std::string("ab\0c", 4), false},
      {"ab\tc", false},
      {"ab\x7F", false},
      {"ab\xC2\x85", false},  // NEL (C1)
      {"ab\xE2\x80\xAE"
       "cd",
       false},  // right-to-left override
      {"ab\xE2\x81\xA6"
       "cd",
       false},                    // left-to-right isolate
      {"ab\xE2\x80\x8F", false},  // right-to-left mark
      {"ab\xFF", false},
      {std::string(100'000, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(text::isCleanName(c.name, 2, 16), c.clean) << c.name;
}

// Ids drawn together are shaped like one drawn alone (the moment's seconds, then 16 hex digits)
// and are consecutive numbers, so a batch's rows are neighbours in an index by id.
TEST(Ids, IdsDrawnTogetherAreConsecutiveAndShapedLikeOne) {
  constexpr int64_t kNow = 1'800'000'123'456;
  auto ids = pelor::newIds(300, kNow);
  ids.push_back(pelor::newId(kNow));
  std::set<std::string> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), 301u);
  for (const auto& id : ids) {
    EXPECT_EQ(id.size(), 24u) << id;
    EXPECT_EQ(id.substr(0, 8), "6b49d27b") << id;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  }
  auto number = [](const std::string& id) { return std::stoull(id.substr(8), nullptr, 16); };
  for (std::size_t i = 1; i < 300; ++i) EXPECT_EQ(number(ids[i]), number(ids[i - 1]) + 1) << i;
  EXPECT_TRUE(pelor::newIds(0, kNow).empty());
}

// Text written straight as JSON must read byte for byte as the dumped value would.
// Initials come from one table the threads share; a character asked again, or by several
// threads at once, answers as the first time.
TEST(Pinyin, InitialsOfMixedTextAreTheSameOnEveryThread) {
  const std::pair<std::string, std::string> cases[] = {
      {"可口可乐", "kkkl"},
      {"A4纸 Box-2", "a4zbox2"},
      {"康师傅方便面", "ksffbm"},
      {"\xF0\xA0\x80\x80可", "hk"},  // a Han character outside the basic plane
      {"重庆长沙", "zqzs"},
      {"，。！", ""},
      {"", ""},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto& [text, initials] : cases) EXPECT_EQ(pinyin::initials(text), initials) << text;
  std::vector<std::string> answers(8);
  std::vector<std::thread> threads;
  for (auto& answer : answers)
    threads.emplace_back([&answer] { answer = pinyin::initials("橙汁饮料批发商城"); });
  for (auto& t : threads) t.join();
  for (const auto& answer : answers) EXPECT_EQ(answer, "czylpfsc");
}

TEST(JsonText, PiecesMatchTheDumpOfTheSameValue) {
  auto dumped = [](const nlohmann::json& v) {
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  for (std::string s : {"", "abc", "结算客户12", "a\"b", "back\\slash", "tab\there", "\x01\x1f",
                        "del\x7f", "bad\xff", "cut\xe4\xb8", "\xF0\x9F\x98\x80", "/slash"}) {
    std::string out;
    json_text::appendString(out, s);
    EXPECT_EQ(out, dumped(s)) << s;
  }
  for (int64_t n : {INT64_MIN, int64_t{-1}, int64_t{0}, int64_t{42}, INT64_MAX}) {
    std::string out;
    json_text::appendInteger(out, n);
    EXPECT_EQ(out, dumped(n)) << n;
  }
  // Money, quantities and shares: every small value, then the edges of large ones.
  std::vector<int64_t> scaled;
  for (int64_t n = -20'000; n <= 20'000; ++n) scaled.push_back(n);
  for (int64_t big : {int64_t{123'456'789'012'345}, int64_t{999'999'999'999'999},
                      int64_t{1'000'000'000'000'001}, INT64_MAX / 10 - 9})
    for (int64_t n : {big, big - 7, -big}) scaled.push_back(n);
  for (int decimals : {1, 2, 3})
    for (auto n : scaled) {
      std::string out;
      json_text::appendScaled(out, n, decimals);
      ASSERT_EQ(out, dumped(pelor::money::toJson(n, decimals))) << n << " / 10^" << decimals;
    }
  std::string object = "{";
  json_text::appendKey(object, "a");
  json_text::appendInteger(object, 1);
  json_text::appendKey(object, "b");
  json_text::appendValue(object, nlohmann::json::array({1.5, nullptr}));
  object += '}';
  EXPECT_EQ(object, dumped({{"a", 1}, {"b", {1.5, nullptr}}}));
  const nlohmann::json values[] = {
      nlohmann::json::object(),
      nlohmann::json::array(),
      {{"k\"ey", {{"z", true}, {"a", false}}}, {"空", nullptr}},
      {{"n", {uint64_t{18'446'744'073'709'551'615u}, int64_t{-7}, 0.1, -2.5e300}}},
      {{"s", {"结算", "bad\xff", "\n", {{"deep", {{"er", nlohmann::json::array()}}}}}}},
  };
  for (const auto& v : values) {
    std::string out;
    json_text::appendValue(out, v);
    EXPECT_EQ(out, dumped(v)) << dumped(v);
  }
}

TEST(JsonText, DumpedMembersCopyAsParsingWouldWrite) {
  auto dumped = [](const nlohmann::json& v) {
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  // Taken: each member's text, appended after its key, reads as parsing and appending would.
  for (std::string text :
       {"{}", R"({"a":1,"b":"","c":null})", R"({"goods_spec":"","remark":"结算 客户"})",
        R"({"big":123456789012345678,"n":-7,"z":0})", R"({"a":[],"b":{},"c":[1,"x",[true,false]]})",
        R"({"k":{"a":{"b":[{"c":1}]},"b":2}})",
        "{\"del\":\"\x7f\",\"emoji\":\"\xF0\x9F\x98\x80\"}"}) {
    auto members = json_text::readDumpedMembers(text);
    ASSERT_TRUE(members) << text;
    std::string out = "{";
    for (const auto& m : *members) {
      json_text::appendKey(out, m.key);
      out += m.value;
    }
    out += '}';
    auto parsed = nlohmann::json::parse(text);
    EXPECT_EQ(out, dumped(parsed)) << text;
    EXPECT_EQ(members->size(), parsed.size()) << text;
  }
  // Refused, for the caller to parse: what parsing would write otherwise, or not take at all.
  for (std::string text : {"",
                           "[]",
                           "\"s\"",
                           "{",
                           R"({"a":1} )",
                           R"( {"a":1})",
                           R"({"a": 1})",
                           R"({"b":1,"a":2})",
                           R"({"a":1,"a":2})",
                           R"({"k":{"b":1,"a":2}})",
                           R"({"a":"x\"y"})",
                           R"({"a":"\u00e9"})",
                           R"({"a\n":1})",
                           "{\"a\":\"tab\there\"}",
                           "{\"a\":\"bad\xff\"}",
                           R"({"a":1.5})",
                           R"({"a":1e3})",
                           R"({"a":-0})",
                           R"({"a":01})",
                           R"({"a":1234567890123456789})",
                           R"({"a":tru})",
                           R"({"a":[1,]})",
                           R"({"a":1,})",
                           R"({"a"})"}) {
    EXPECT_FALSE(json_text::readDumpedMembers(text)) << text;
  }
  std::string deep = "{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}";
  EXPECT_FALSE(json_text::readDumpedMembers(deep));
}

// Company days turn at 16:00 UTC; moments before 1970 fall on the day before, not after; months
// carry over the year and know their last day.
TEST(CompanyCalendar, DaysAndMonthsOfCompanyTime) {
  using namespace calendar;
  struct Moment {
    int64_t ms;
    const char* day;
  };
  const std::vector<Moment> moments = {
      {0, "1970-01-01"},
      {16 * 3'600'000 - 1, "1970-01-01"},
      {16 * 3'600'000, "1970-01-02"},
      {-8 * 3'600'000 - 1, "1969-12-31"},
      {1'709'222'400'000, "2024-03-01"},  // 2024-02-29 16:00 UTC
  };
  for (const auto& m : moments) {
    auto day = companyDay(m.ms);
    EXPECT_EQ(dayText(day), m.day) << m.ms;
    EXPECT_LE(dayStartMs(day), m.ms);
    EXPECT_GT(dayStartMs(day + 1), m.ms);
  }

  EXPECT_EQ(dayText(lastDayOf(202402)), "2024-02-29");
  EXPECT_EQ(dayText(lastDayOf(202302)), "2023-02-28");
  EXPECT_EQ(dayText(firstDayOf(202412)), "2024-12-01");
  EXPECT_EQ(nextMonth(202412), 202501);
  EXPECT_EQ(monthOf(lastDayOf(202412)), 202412);
  EXPECT_EQ(monthOf(lastDayOf(202412) + 1), 202501);
}
