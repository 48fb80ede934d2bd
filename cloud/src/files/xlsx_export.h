#pragma once
// A spreadsheet answered as an export: written to a temporary workbook, then kept in the file
// store under export/<company>/ and answered as {fileUrl, fileName}.
#include <xlsxwriter.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "actions/action_table.h"

namespace pelor::files {

class XlsxExport {
 public:
  XlsxExport();
  ~XlsxExport();
  XlsxExport(const XlsxExport&) = delete;
  XlsxExport& operator=(const XlsxExport&) = delete;

  lxw_workbook* workbook() { return wb_; }
  // Closes the workbook and stores it; `stem` names the stored file ("goods", "stock").
  nlohmann::json finish(actions::Call& call, const std::string& stem, const std::string& fileName);

 private:
  std::filesystem::path tmp_;
  lxw_workbook* wb_ = nullptr;
};

}  // namespace pelor::files
