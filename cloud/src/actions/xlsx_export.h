#pragma once
// A spreadsheet answered as an export: written to a temporary workbook, then kept in the file
// store under export/<company>/ and answered as {fileUrl, fileName}.
#include <xlsxwriter.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "actions/action_table.h"

namespace pelor::actions {

class XlsxExport {
 public:
  XlsxExport();
  ~XlsxExport();
  XlsxExport(const XlsxExport&) = delete;
  XlsxExport& operator=(const XlsxExport&) = delete;

  lxw_workbook* workbook() { return wb_; }
  // Closes the workbook and stores it; `stem` names the stored file ("goods", "stock").
  nlohmann::json finish(Call& call, const std::string& stem, const std::string& fileName);

 private:
  std::filesystem::path tmp_;
  lxw_workbook* wb_ = nullptr;
};

// Plain sheets: a row of titles, then the rows.
using SheetCell = std::variant<std::string, double>;
struct Sheet {
  std::string name;
  std::vector<std::string> titles;
  std::vector<std::vector<SheetCell>> rows;
};

// Writes the sheets into one workbook and stores it as XlsxExport::finish does.
nlohmann::json exportSheets(Call& call, const std::vector<Sheet>& sheets, const std::string& stem,
                            const std::string& fileName);

}  // namespace pelor::actions
