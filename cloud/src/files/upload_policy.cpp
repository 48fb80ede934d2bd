/*
 * Decides where a signed-in user may upload and which owners a stored file counts for.
 * uploadVerdict cleans the path with FileStorage::safePath, splits it into segments and picks a
 * rule by the top folder, asking company::loadContext about membership. folderOwner reads the
 * owner segment from the same split, and storageOwners builds its owner list from that.
 */
#include "files/upload_policy.h"

#include <vector>

#include "company/company_context.h"
#include "core/errors.h"
#include "core/text.h"
#include "files/file_storage.h"
#include "files/handoff_links.h"

namespace pelor::files {
namespace {

// Every slash splits, and empty segments are kept ("a//b" gives "a", "", "b"); a path with no
// slash gives one segment, so parts[0] always exists.
std::vector<std::string> segmentsOf(const std::string& relative) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (auto slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', start)) {
    out.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  out.push_back(relative.substr(start));
  return out;
}

// Any BizError from loadContext counts as not an active member; other exceptions pass through.
bool activeMember(store::Connection& conn, const std::string& userId,
                  const std::string& companyId) {
  try {
    company::loadContext(conn, userId, companyId);
    return true;
  } catch (const BizError&) {
    return false;
  }
}

}  // namespace

UploadVerdict uploadVerdict(store::Connection& conn, const std::string& userId,
                            const std::string& cloudPath, const std::string& companyId) {
  auto relative = FileStorage::safePath(cloudPath);
  if (!relative) return UploadVerdict::BadPath;
  if (text::hasControlCharacters(*relative)) return UploadVerdict::BadName;
  auto parts = segmentsOf(*relative);
  auto verdict = [](bool allowed) {
    return allowed ? UploadVerdict::Allowed : UploadVerdict::Forbidden;
  };
  const auto& top = parts[0];
  if (top == "temp-cloud-file" || top == HandoffLinks::kFolder)
    return verdict(parts.size() >= 2 && !companyId.empty() &&
                   activeMember(conn, userId, companyId));
  if (top == "avatar") return verdict(parts.size() >= 3 && parts[1] == userId);
  // "cloud-file/<owner>/<kind>/<name>": the owner is the user (avatars only) or a company.
  if (top != "cloud-file" || parts.size() < 4) return UploadVerdict::Forbidden;
  // In the user's own cloud-file folder only the avatar kind passes: cloud-file/u1/avatar/a.png
  // for u1 is Allowed, cloud-file/u1/docs/a.pdf is Forbidden.
  if (parts[1] == userId) return verdict(parts[2] == "avatar");
  return verdict(activeMember(conn, userId, parts[1]));
}

std::optional<std::string> folderOwner(const std::string& stored) {
  auto relative = FileStorage::safePath(stored);
  if (!relative) return std::nullopt;
  auto parts = segmentsOf(*relative);
  const auto& top = parts[0];
  if ((top == "cloud-file" && parts.size() >= 4) ||
      ((top == "avatar" || top == "export") && parts.size() >= 3))
    return parts[1];
  return std::nullopt;
}

// An allowed upload's avatar folder is the uploader's own; a folder that names no owner is a
// temporary one, made in the company named with it.
std::vector<std::string> storageOwners(const std::string& userId, const std::string& cloudPath,
                                       const std::string& companyId) {
  // A hand-off path names no owner, so u1 uploading in company c1 counts for {c1, u1};
  // cloud-file/u1/avatar/a.png counts for {u1} alone.
  auto company = folderOwner(cloudPath).value_or(companyId);
  if (company == userId) return {userId};
  return {company, userId};
}

}  // namespace pelor::files
