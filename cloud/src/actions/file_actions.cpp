// /file/getFileList: the files stored in the company's folder (logos, pictures, vouchers), newest
// first, of one type: "0" all, "1" pictures, "2" documents, "3" videos, "4" audio, "5" others.
// Their addresses open the files, so the list is for the company's administrators.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "actions/function_tables.h"
#include "actions/params.h"
#include "core/company_calendar.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"
#include "services/services.h"

namespace pelor::actions {
namespace {

using nlohmann::json;

// Newest first; a folder holding more is listed in part rather than read whole on every call.
constexpr std::size_t kListed = 500;
constexpr std::size_t kScanned = 10'000;

const std::array<std::pair<const char*, std::vector<std::string>>, 4> kTypes = {{
    {"1", {"jpg", "png", "gif", "jpeg"}},
    {"2", {"txt", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "pdf"}},
    {"3", {"mp4"}},
    {"4", {"mp3"}},
}};

std::string typeOf(const std::string& extension) {
  for (const auto& [type, extensions] : kTypes)
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) return type;
  return "5";
}

// A stored name without the random part the storage added to it ("logo-<32 hex>" → "logo").
std::string shownName(const std::string& stem) {
  constexpr std::size_t kRandom = 33;
  if (stem.size() <= kRandom || stem[stem.size() - kRandom] != '-') return stem;
  bool hex = std::all_of(stem.end() - 32, stem.end(),
                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  return hex ? stem.substr(0, stem.size() - kRandom) : stem;
}

std::string timeText(int64_t ms) {
  auto local = std::chrono::sys_time<std::chrono::milliseconds>(
      std::chrono::milliseconds(ms + calendar::kCompanyZoneMs));
  auto day = std::chrono::floor<std::chrono::days>(local);
  std::chrono::year_month_day ymd(day);
  std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::seconds>(local - day));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return buf;
}

json getFileList(Call& call) {
  auto wanted = actions::textField(call.data, "fileType");
  if (wanted.empty()) wanted = "0";
  if (wanted.size() != 1 || wanted[0] < '0' || wanted[0] > '5')
    throw err::badParam("参数格式错误: fileType");
  auto folder = "cloud-file/" + call.member->companyId;
  json records = json::array();
  for (const auto& f : call.services.files.list(folder, kListed, kScanned)) {
    auto slash = f.path.rfind('/');
    auto name = f.path.substr(slash + 1);
    auto dot = name.rfind('.');
    auto extension = dot == std::string::npos || dot == 0 ? "" : text::lower(name.substr(dot + 1));
    if (wanted != "0" && typeOf(extension) != wanted) continue;
    // The folder below the company's own, as the page shows it ("/logo").
    auto inFolder = f.path.substr(folder.size(), slash - folder.size());
    records.push_back(
        {{"id", f.path},
         {"name", shownName(extension.empty() ? name : name.substr(0, dot))},
         {"extendName", extension},
         {"src", call.baseUrl + "/file/" + files::FileStorage::urlPath(f.path)},
         {"size", money::toJson(money::mulDiv(static_cast<int64_t>(f.bytes), 100, 1024), 2)},
         {"isDir", false},
         {"updateTime", timeText(f.modifiedMs)},
         {"filePath", inFolder.empty() ? "/" : inFolder}});
  }
  return {{"records", std::move(records)}};
}

}  // namespace

void registerFileActions(ActionTable& table) {
  table.add("/file/getFileList", actions::adminOnly(), actions::Tx::Read, getFileList);
}

}  // namespace pelor::actions
