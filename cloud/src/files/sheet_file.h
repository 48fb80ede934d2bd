#pragma once
// Exports: sheets of titled columns written as one .xlsx workbook into the file storage, under
// the company's export folder, answered as the download the page fetches.
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "files/file_storage.h"

namespace pelor::files {

using SheetCell = std::variant<std::string, double>;

struct Sheet {
  std::string name;
  std::vector<std::string> titles;
  std::vector<std::vector<SheetCell>> rows;
};

// Stores the workbook; answers {fileUrl, fileName} (`fileName` is what the user sees).
nlohmann::json storeWorkbook(const FileStorage& files, const std::string& baseUrl,
                             const std::string& companyId, const std::vector<Sheet>& sheets,
                             const std::string& fileName);

}  // namespace pelor::files
