#include "page_scripts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ruvedoro::bridge {
namespace {

// The label and nonce land in the bridge script as string literals, whatever they contain (the
// scripts are injected as source, not inside HTML, so only the literal's quoting matters).
TEST(PageScripts, FillEveryPlaceholderWithALiteral) {
  const char* labels[] = {"main", "a\"b", "x</script><script>alert(1)//", "打印窗口", "a\\'b\n"};
  for (const char* label : labels) {
    const auto scripts = page_scripts(label, "n0nce-1");
    ASSERT_EQ(scripts.size(), 4u);
    const std::string& bridge = scripts.front();
    EXPECT_EQ(bridge.find("__RUVEDORO_"), std::string::npos) << label;
    EXPECT_NE(bridge.find("label: " + nlohmann::json(label).dump(-1, ' ', true) + ","),
              std::string::npos)
        << label;
    EXPECT_NE(bridge.find("const nonce = \"n0nce-1\""), std::string::npos);
  }
}

}  // namespace
}  // namespace ruvedoro::bridge
