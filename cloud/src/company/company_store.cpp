/*
 * Writes and reads company and member rows through one connection: a new company or member takes
 * its id from newId and the given time as both create and update time, and a profile is read and
 * rewritten as a name plus a JSON doc.
 */
#include "company/company_store.h"

#include <nlohmann/json.hpp>

#include "core/ids.h"

namespace pelor::company {

std::string createCompany(store::Connection& conn, const std::string& name,
                          const std::string& creatorUid, int64_t now) {
  auto id = newId(now);
  conn.execute(
      "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
      "VALUES (?, ?, ?, ?, ?)",
      {id, name, creatorUid, now, now});
  return id;
}

std::string addMember(store::Connection& conn, const NewMember& member, int64_t now) {
  auto id = newId(now);
  // Role ids and rights are stored as JSON array text, the form contextOf reads back; state,
  // user_state and platforms keep the table defaults, so a new member is active and may use the
  // PC.
  conn.execute(
      "INSERT INTO member (_id, company_id, user_id, name, mobile, role_ids, permissions, "
      "create_time, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {id, member.companyId, member.userId, member.name, member.mobile,
       nlohmann::json(member.roleIds).dump(), nlohmann::json(member.permissions).dump(), now, now});
  return id;
}

std::optional<CompanyProfile> profileOf(store::Connection& conn, const std::string& companyId) {
  auto row = conn.queryOne("SELECT name, doc, create_time FROM company WHERE _id = ?", {companyId});
  if (!row) return std::nullopt;
  // An unreadable or non-object doc does not throw: the profile then carries an empty object, and
  // a caller saving it back writes {}.
  auto doc = nlohmann::json::parse(row->text("doc"), nullptr, false);
  return CompanyProfile{row->text("name"), doc.is_object() ? doc : nlohmann::json::object(),
                        row->integer("create_time")};
}

void saveProfile(store::Connection& conn, const std::string& companyId,
                 const CompanyProfile& profile, int64_t now) {
  // An unknown companyId matches no row, so nothing is changed.
  conn.execute("UPDATE company SET name = ?, doc = ?, update_time = ? WHERE _id = ?",
               {profile.name, profile.doc.dump(), now, companyId});
}

std::string creatorOf(store::Connection& conn, const std::string& companyId) {
  auto row = conn.queryOne("SELECT creator_uid FROM company WHERE _id = ?", {companyId});
  return row ? row->text("creator_uid") : std::string();
}

std::optional<std::string> companyByName(store::Connection& conn, const std::string& creatorUid,
                                         const std::string& name) {
  // Both values must match exactly, so the same name under another creator is not found.
  auto row = conn.queryOne("SELECT _id FROM company WHERE creator_uid = ? AND name = ?",
                           {creatorUid, name});
  if (!row) return std::nullopt;
  return row->text("_id");
}

}  // namespace pelor::company
