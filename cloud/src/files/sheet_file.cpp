/*
 * Builds an .xlsx workbook from in-memory sheets and stores it as an export. workbookBytes writes
 * each sheet's titles in row 0 and its rows below. A string cell is written as text and any other
 * as a number. The workbook goes to a temporary file, whose bytes are read back before the file is
 * deleted. storeWorkbook saves those bytes through FileStorage and answers the file's URL with the
 * given download name.
 */
#include "files/sheet_file.h"

#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/crypto.h"

namespace pelor::files {
namespace {

// libxlsxwriter writes to a path; the workbook is built in a private temporary file.
std::string workbookBytes(const std::vector<Sheet>& sheets) {
  auto tmp =
      std::filesystem::temp_directory_path() / ("pelor-export-" + crypto::randomHex(8) + ".xlsx");
  lxw_workbook* wb = workbook_new(tmp.c_str());
  if (!wb) throw std::runtime_error("cannot create workbook");
  for (const auto& sheet : sheets) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
    for (std::size_t c = 0; c < sheet.titles.size(); ++c)
      worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sheet.titles[c].c_str(), nullptr);
    // Data rows start at 1 because row 0 holds the titles.
    lxw_row_t at = 1;
    for (const auto& row : sheet.rows) {
      for (std::size_t c = 0; c < row.size(); ++c) {
        auto col = static_cast<lxw_col_t>(c);
        if (const auto* text = std::get_if<std::string>(&row[c]))
          worksheet_write_string(ws, at, col, text->c_str(), nullptr);
        else
          worksheet_write_number(ws, at, col, std::get<double>(row[c]), nullptr);
      }
      ++at;
    }
  }
  // Closing is what writes the file. Its result is checked only after the bytes are read and the
  // temporary is removed, so a failed close leaves no file behind.
  auto closed = workbook_close(wb);
  std::ifstream in(tmp, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::filesystem::remove(tmp);
  if (closed != LXW_NO_ERROR) throw std::runtime_error("cannot write workbook");
  return bytes.str();
}

}  // namespace

nlohmann::json storeWorkbook(const FileStorage& files, const std::string& baseUrl,
                             const std::string& companyId, const std::vector<Sheet>& sheets,
                             const std::string& fileName) {
  // save adds a random part, giving export/<company>/export-<32 hex>.xlsx, so each export gets a
  // name of its own under the same path.
  auto path = files.save("export/" + companyId + "/export.xlsx", workbookBytes(sheets));
  if (!path) throw std::runtime_error("cannot store export");
  // urlPath percent-encodes the stored path, and fileName is only the name offered for the
  // download.
  return {{"fileUrl", baseUrl + "/file/" + FileStorage::urlPath(*path)}, {"fileName", fileName}};
}

}  // namespace pelor::files
