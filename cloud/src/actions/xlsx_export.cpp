/*
 * Writes plain sheets with libxlsxwriter into a workbook in the temp directory, then reads its
 * bytes back and leaves storing them to the call's afterCommit step. XlsxExport owns both the temp
 * file and the workbook. The constructor creates them, finish closes the workbook and schedules
 * the store, and the destructor closes any workbook finish did not reach, then deletes the temp
 * file.
 */
#include "actions/xlsx_export.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/crypto.h"
#include "files/file_storage.h"
#include "files/storage_quota.h"
#include "services/services.h"

namespace pelor::actions {

// A random name keeps exports that run at the same time from sharing one temp file.
XlsxExport::XlsxExport()
    : tmp_(std::filesystem::temp_directory_path() /
           ("pelor-export-" + crypto::randomHex(8) + ".xlsx")),
      wb_(workbook_new(tmp_.c_str())) {
  if (!wb_) throw std::runtime_error("cannot create workbook");
}

XlsxExport::~XlsxExport() {
  // wb_ is null after finish, so a workbook is never closed twice.
  if (wb_) workbook_close(wb_);
  // Removal errors are ignored so the destructor never throws; a file that was never written is no
  // fault here.
  std::error_code ignored;
  std::filesystem::remove(tmp_, ignored);
}

nlohmann::json XlsxExport::finish(Call& call, const std::string& stem,
                                  const std::string& fileName) {
  auto closed = workbook_close(wb_);
  // Cleared before the check, so the destructor skips the close even when closing failed.
  wb_ = nullptr;
  if (closed != LXW_NO_ERROR) throw std::runtime_error("cannot write workbook");
  std::ifstream in(tmp_, std::ios::binary);
  std::stringstream bytes;
  // The whole file is held in memory, because the temp file is removed with this object before
  // afterCommit runs.
  bytes << in.rdbuf();
  const auto& company = call.member->companyId;
  // The path is export folder/company/stem-<now ms>.xlsx; an empty result means plan gave no
  // usable path.
  auto stored =
      files::FileStorage::plan(std::string(files::kExportFolder) + "/" + company + "/" + stem +
                               "-" + std::to_string(call.services.clock.nowMs()) + ".xlsx");
  if (!stored) throw std::runtime_error("cannot store export");
  // Counted toward the company's quota in a write of its own, once the call's reads are done:
  // past the quota the call is refused and nothing is stored.
  call.afterCommit = [&call, company, stored = *stored, content = bytes.str()] {
    // The lambda holds copies of the company, the path and the bytes, because this object and its
    // locals are gone when it runs.
    if (!call.services.storage.storeAt(call.conn, call.services.files, {company}, stored, content,
                                       files::Writer::Action))
      throw std::runtime_error("cannot store export");
  };
  return {{"fileUrl", call.baseUrl + "/file/" + files::FileStorage::urlPath(*stored)},
          {"fileName", fileName}};
}

nlohmann::json exportSheets(Call& call, const std::vector<Sheet>& sheets, const std::string& stem,
                            const std::string& fileName) {
  XlsxExport out;
  for (const auto& sheet : sheets) {
    // A sheet written later may hold rows shorter or longer than its titles; each cell goes into
    // its own column.
    lxw_worksheet* ws = workbook_add_worksheet(out.workbook(), sheet.name.c_str());
    for (std::size_t c = 0; c < sheet.titles.size(); ++c)
      worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sheet.titles[c].c_str(), nullptr);
    // Row 0 holds the titles, so data starts at row 1.
    lxw_row_t at = 1;
    for (const auto& row : sheet.rows) {
      for (std::size_t c = 0; c < row.size(); ++c) {
        auto col = static_cast<lxw_col_t>(c);
        // A text cell is written as a string, and any other cell as a number.
        if (const auto* text = std::get_if<std::string>(&row[c]))
          worksheet_write_string(ws, at, col, text->c_str(), nullptr);
        else
          worksheet_write_number(ws, at, col, std::get<double>(row[c]), nullptr);
      }
      ++at;
    }
  }
  return out.finish(call, stem, fileName);
}

}  // namespace pelor::actions
