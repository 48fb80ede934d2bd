/*
 * Table tests for three matchers: UrlPattern for scheme-and-host URL patterns, LabelGlob for
 * window labels, and may_open for targets passed to an external opener. Each row is checked on its
 * own, and its inputs are printed when it fails.
 */
#include <gtest/gtest.h>

#include "glob.h"
#include "open_rule.h"
#include "url_pattern.h"

namespace ruvedoro::grants {
namespace {

struct Case {
  const char* pattern;
  const char* url;
  bool matches;
};

TEST(UrlPattern, Table) {
  const Case table[] = {
      {"https://*", "https://h.example:8443/a/b?c#d", true},
      {"https://*", "http://h.example/", false},
      {"https://*", "HTTPS://H.example/", true},
      {"blob://*", "blob:https://h/uuid", true},
      {"blob://*", "blob:app://localhost/uuid", true},
      {"blob://*", "https://h/", false},
      {"https://**", "https://h:8443/a", true},
      {"http://**", "http://127.0.0.1:5180/file/x.xlsx", true},
      {"http://*:*", "http://h/", true},
      {"http://*:*", "https://h/", false},
      {"blob:http://*:*", "blob:http://h:1/uuid", true},
      {"blob:http://*:*", "blob:https://h/uuid", false},
      {"app://localhost", "app://localhost/static/x.json", true},
      {"app://localhost", "app://localhost:1/", false},
      {"app://localhost", "app://other/", false},
      {"https://*", "file:///etc/passwd", false},
      {"https://*", "https://h/ space", false},
      {"https://*", "", false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.pattern) + " ~ " + row.url);
    EXPECT_EQ(UrlPattern(row.pattern).matches(row.url), row.matches);
  }
  // A pattern lacking a scheme, or using the opaque "scheme:rest" form, throws at construction
  // rather than matching nothing.
  EXPECT_THROW(UrlPattern("no scheme"), std::invalid_argument);
  EXPECT_THROW(UrlPattern("https:opaque"), std::invalid_argument);
}

// The glob must cover the whole label. For "p*n?" on "print", "*" takes "ri", "n" matches, and "?"
// takes the final "t".
TEST(LabelGlob, WholeLabel) {
  EXPECT_TRUE(LabelGlob("*").matches("printWindow"));
  EXPECT_TRUE(LabelGlob("*").matches(""));
  EXPECT_TRUE(LabelGlob("main").matches("main"));
  EXPECT_FALSE(LabelGlob("main").matches("main2"));
  EXPECT_FALSE(LabelGlob("print-win").matches("printWindow"));
  EXPECT_TRUE(LabelGlob("p*n?").matches("print"));
}

TEST(OpenRule, Table) {
  // Accepted are http(s), the qvtprint scheme, mailto and tel with content after the scheme.
  // Refused are file URLs, bare Unix or Windows paths, javascript, other custom schemes, an empty
  // remainder after the scheme, and any space or newline.
  const std::pair<const char*, bool> table[] = {
      {"https://www.example.com/agreement", true},
      {"http://127.0.0.1:8000/", true},
      {"qvtprint://run?port=8000", true},
      {"mailto:sales@example.com", true},
      {"tel:10086", true},
      {"file:///etc/passwd", false},
      {"/home/u/a.pdf", false},
      {"C:\\a.pdf", false},
      {"javascript:alert(1)", false},
      {"x-custom://thing", false},
      {"https://", false},
      {"mailto:", false},
      {"https://h/a b", false},
      {"https://h/\nx", false},
      {"", false},
  };
  for (const auto& [target, allowed] : table) EXPECT_EQ(may_open(target), allowed) << target;
}

}  // namespace
}  // namespace ruvedoro::grants
