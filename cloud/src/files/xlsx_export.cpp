/*
 * Builds a spreadsheet export. The constructor opens a libxlsxwriter workbook on a randomly named
 * file in the system temporary directory, and callers fill it through workbook(). finish then
 * closes it, reads the bytes back, saves them under export/<company>/ and answers the download
 * address with the name shown.
 */
#include "files/xlsx_export.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/services.h"
#include "core/crypto.h"
#include "files/file_storage.h"

namespace pelor::files {

XlsxExport::XlsxExport()
    : tmp_(std::filesystem::temp_directory_path() /
           ("pelor-export-" + crypto::randomHex(8) + ".xlsx")),
      wb_(workbook_new(tmp_.c_str())) {
  if (!wb_) throw std::runtime_error("cannot create workbook");
}

// Closes a workbook that finish never reached, and removes the temporary file either way, ignoring
// any error.
XlsxExport::~XlsxExport() {
  if (wb_) workbook_close(wb_);
  std::error_code ignored;
  std::filesystem::remove(tmp_, ignored);
}

nlohmann::json XlsxExport::finish(actions::Call& call, const std::string& stem,
                                  const std::string& fileName) {
  auto closed = workbook_close(wb_);
  // Cleared at once, even when the close fails, so the destructor never closes it again.
  wb_ = nullptr;
  if (closed != LXW_NO_ERROR) throw std::runtime_error("cannot write workbook");
  std::ifstream in(tmp_, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto& company = call.member->companyId;
  auto path = call.services.files.save("export/" + company + "/" + stem + "-" +
                                           std::to_string(call.services.clock.nowMs()) + "-" +
                                           crypto::randomHex(8) + ".xlsx",
                                       bytes.str());
  if (!path) throw std::runtime_error("cannot store export");
  return {{"fileUrl", call.baseUrl + "/file/" + FileStorage::urlPath(*path)},
          {"fileName", fileName}};
}

}  // namespace pelor::files
