/*
 * Checks a picture address sent by the page and turns it into the storage path of a file already
 * stored for the caller's company. Any address that fails a check is refused with the same
 * message.
 */
#include "actions/pictures.h"

#include <cctype>

#include "core/errors.h"
#include "files/file_storage.h"
#include "services/services.h"

namespace pelor::actions {
namespace {

// Each "%" followed by two hex digits becomes that byte, and any other "%" stays as it is: "a%2Fb"
// gives "a/b", while "50%" stays "50%".
std::string percentDecoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

std::string ownPicture(const Call& call, const std::string& address) {
  auto at = address.find("/file/");
  auto scheme = address.find("://");
  bool shapeOk = at != std::string::npos &&
                 (at == 0 || (scheme != std::string::npos && address.find('/', scheme + 3) == at));
  if (shapeOk) {
    auto path = address.substr(at + 6);
    // Query and fragment are cut before decoding, so an encoded "%3F" stays part of the name.
    path = path.substr(0, path.find_first_of("?#"));
    auto safe = files::FileStorage::safePath(percentDecoded(path));
    // The path must lie under "cloud-file/<company>/" of the caller's own company, and the file
    // must be found in storage.
    if (safe && safe->rfind("cloud-file/" + call.member->companyId + "/", 0) == 0 &&
        call.services.files.locate(*safe))
      return *safe;
  }
  throw err::badParam("图片地址无效，请重新上传");
}

}  // namespace pelor::actions
