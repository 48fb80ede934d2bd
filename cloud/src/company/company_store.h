#pragma once
// Creating companies and their members.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace pelor::company {

struct NewMember {
  std::string companyId;
  std::string userId;
  std::string name;
  std::string mobile;
  std::vector<std::string> roleIds;
  std::vector<std::string> permissions;
};

std::string createCompany(store::Connection& conn, const std::string& name,
                          const std::string& creatorUid, int64_t now);
std::string addMember(store::Connection& conn, const NewMember& member, int64_t now);
// The company's name, profile (`doc`) and registration time; nothing for an unknown company.
struct CompanyProfile {
  std::string name;
  nlohmann::json doc;
  int64_t createTime = 0;
};
std::optional<CompanyProfile> profileOf(store::Connection& conn, const std::string& companyId);
void saveProfile(store::Connection& conn, const std::string& companyId,
                 const CompanyProfile& profile, int64_t now);
// The user who created the company ("" for an unknown company).
std::string creatorOf(store::Connection& conn, const std::string& companyId);
// The id of the company of that name created by that user, if any.
std::optional<std::string> companyByName(store::Connection& conn, const std::string& creatorUid,
                                         const std::string& name);

}  // namespace pelor::company
