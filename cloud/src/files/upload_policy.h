#pragma once
// Where a signed-in user may upload: into the folders of companies they are an active member
// of ("cloud-file/<company id>/…"), into their own avatar folder ("cloud-file/<user id>/avatar/…",
// or the account page's "avatar/<user id>/…") and into the hand-off folders ("temp-cloud-file/…",
// and "temp-print-file/…" whose files only signed addresses reach, see handoff_links.h), whose
// names are random, for a company they are an active member of and name with the upload.
// Nowhere else. A name is shown to others as it was sent, so it may hold no
// control characters or marks that reorder displayed text (as names and remarks may not).
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace pelor::files {

enum class UploadVerdict { Allowed, BadPath, BadName, Forbidden };

// `companyId`: the company the upload is made in, as the page names it ("" for none).
UploadVerdict uploadVerdict(store::Connection& conn, const std::string& userId,
                            const std::string& cloudPath, const std::string& companyId);
// Whose storage an allowed upload counts for, the company first: the company it is made in
// (whose folder it goes to, or the one named with a hand-off file) and the uploading account,
// so that neither a company's members nor one account's companies multiply what it may store.
// An avatar counts for its account alone.
std::vector<std::string> storageOwners(const std::string& userId, const std::string& cloudPath,
                                       const std::string& companyId);
// The owner a stored file's folder names: the company or account of "cloud-file/<owner>/<kind>/…"
// and "avatar/<account>/…", the company of "export/<company>/…"; none for the temporary
// folders, whose names say nothing of who uploaded there.
std::optional<std::string> folderOwner(const std::string& stored);

}  // namespace pelor::files
