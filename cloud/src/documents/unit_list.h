#pragma once
// The "unit_list" of goods docs, read without building the rest of each doc: a save of 350
// lines reads 350 docs, most of whose text (pictures, SKU keys, stock) the line check never uses.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pelor::documents {

class UnitListReader {
 public:
  // What parsing the whole doc would give as its top-level "unit_list": the value of the
  // object's last such key, else an empty array (also for text that is not JSON, or not an
  // object). The answer stays valid until the next read.
  const nlohmann::json& read(const std::string& doc);

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  // Docs that write their list alike share one parse: a document's goods mostly list the same
  // units.
  std::unordered_map<std::string, nlohmann::json, TextHash, std::equal_to<>> byText_;
  nlohmann::json other_;  // the answer for a doc read by the full parser
};

}  // namespace pelor::documents
