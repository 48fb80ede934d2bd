#pragma once
// Where a signed-in user may upload: into the folders of companies they are an active member
// of ("cloud-file/<company id>/…"), into their own avatar folder ("cloud-file/<user id>/avatar/…",
// or the account page's "avatar/<user id>/…") and into the hand-off folders ("temp-cloud-file/…",
// and "temp-print-file/…" whose files only signed addresses reach, see handoff_links.h), whose
// names are random. Nowhere else. A name is shown to others as it was sent, so it may hold no
// control characters or marks that reorder displayed text (as names and remarks may not).
#include <optional>
#include <string>

#include "store/database.h"

namespace pelor::files {

enum class UploadVerdict { Allowed, BadPath, BadName, Forbidden };

UploadVerdict uploadVerdict(store::Connection& conn, const std::string& userId,
                            const std::string& cloudPath);
// Whose storage an allowed upload counts for: the company whose folder it goes to, else the
// uploading account.
std::string storageOwner(const std::string& userId, const std::string& cloudPath);
// The owner a stored file's folder names: the company or account of "cloud-file/<owner>/<kind>/…"
// and "avatar/<account>/…", the company of "export/<company>/…"; none for the temporary
// folders, whose names say nothing of who uploaded there.
std::optional<std::string> folderOwner(const std::string& stored);

}  // namespace pelor::files
