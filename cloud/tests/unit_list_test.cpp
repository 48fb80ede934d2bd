#include "documents/unit_list.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;
using pelor::documents::UnitListReader;

namespace {

// What parsing the whole doc makes of its "unit_list": the answer the quick read must match.
json wholeDocList(const std::string& doc) {
  auto parsed = json::parse(doc, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("unit_list"))
    return json::array();
  return parsed["unit_list"];
}

}  // namespace

TEST(UnitListReader, ReadsWhatTheWholeDocParseReads) {
  const std::string list = R"([{"unit":"瓶","scale":1},{"unit":"箱","scale":24.5}])";
  const std::string cases[] = {
      // Plain docs, the list anywhere among other members.
      R"({"unit_list":)" + list + "}",
      R"({"pics":["a.jpg"],"sku_keys":{"k":{"price":1}},"unit_list":)" + list +
          R"(,"z":[[],{},null,true,false,-0.5,0]})",
      " \t\r\n{ \"unit_list\" : " + list + " } \n",
      R"({"unit_list":[]})",
      R"({"unit_list":{}})",
      R"({"unit_list":"瓶"})",
      R"({"unit_list":-12.75})",
      R"({"unit_list":null})",
      R"({})",
      R"({"name":"无单位"})",
      // The last of repeated keys counts; nested ones and look-alike keys do not.
      R"({"unit_list":[{"unit":"个"}],"unit_list":)" + list + "}",
      R"({"spec":{"unit_list":[{"unit":"个"}]},"units":[1],"unit_lists":[2]})",
      R"([{"unit_list":[{"unit":"个"}]}])",
      // Escapes, also in keys: "unit\u005flist" is "unit_list".
      R"({"name":"a\"b\\c\/d\n\t","unit_list":[{"unit":"\u7bb1","scale":2}]})",
      R"({"unit\u005flist":[{"unit":"盒"}]})",
      R"({"unit_list\n":[{"unit":"盒"}]})",
      R"({"unit_list":[{"unit":"盒","unit":"箱","scale":1e2}],"big":12345678901234567890123})",
      // Not JSON: the doc reads as having no units.
      R"({"unit_list":[{"unit":"盒"}])",
      R"({"unit_list":[{"unit":"盒"}]}x)",
      R"({"unit_list":[{"unit":"盒"},]})",
      R"({"unit_list":[{"unit":"盒"}],})",
      R"({"unit_list":[{"unit":"盒"}],"n":01})",
      R"({"unit_list":[{"unit":"盒"}],"n":1.})",
      R"({"unit_list":[{"unit":"盒"}],"n":-})",
      R"({"unit_list":[{"unit":"盒"}],"n":1e400})",
      R"({"unit_list":[{"unit":"盒"}],"n":tru})",
      R"({"unit_list":[{"unit":"盒"}],"n":"\x"})",
      R"({"unit_list":[{"unit":"盒"}],"n":"\ud800"})",
      "{\"unit_list\":[{\"unit\":\"盒\"}],\"n\":\"a\tb\"}",
      "{\"unit_list\":[{\"unit\":\"\xC0\xAF\"}]}",
      "{\"unit_list\":[{\"unit\":\"\xED\xA0\x80\"}]}",
      "{\"unit_list\":[{\"unit\":\"ok\"}],\"n\":\"\xE7\xAE\"}",
      std::string("{\"unit_list\":[]}\0", 17),
      "\xEF\xBB\xBF{\"unit_list\":[{\"unit\":\"盒\"}]}",
      "",
      "   ",
      R"("unit_list")",
      // Deep nesting beside the list.
      R"({"unit_list":[{"unit":"盒"}],"deep":)" + std::string(200, '[') + std::string(200, ']') +
          "}",
  };
  // One reader for all: docs that write their list alike share its parse.
  UnitListReader reader;
  for (const auto& doc : cases) EXPECT_EQ(reader.read(doc), wholeDocList(doc)) << doc;
}
