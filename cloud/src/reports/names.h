#pragma once
// Names of what the statistics group by, read by id from the areas that own them: customers,
// members, goods with their category and brand, categories and brands. Deleted records keep
// their names, as their documents still count.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/database.h"

namespace pelor::reports {

using Names = std::unordered_map<std::string, std::string>;

Names storeNames(store::Connection& conn, const std::string& companyId,
                 std::vector<std::string> ids);
// A key is a member id, or the login of a maker who had no member id.
Names memberNames(store::Connection& conn, const std::string& companyId,
                  std::vector<std::string> keys);
Names categoryNames(store::Connection& conn, const std::string& companyId,
                    std::vector<std::string> ids);
Names brandNames(store::Connection& conn, const std::string& companyId,
                 std::vector<std::string> ids);

struct GoodsFacts {
  std::string name, categoryId, brandId;
};
std::unordered_map<std::string, GoodsFacts> goodsFacts(store::Connection& conn,
                                                       const std::string& companyId,
                                                       std::vector<std::string> ids);
// Ids of the goods in a category (by the category a goods is filed under) or of a brand;
// an empty id names the goods filed under none.
std::unordered_set<std::string> goodsOfCategory(store::Connection& conn,
                                                const std::string& companyId,
                                                const std::string& categoryId);
std::unordered_set<std::string> goodsOfBrand(store::Connection& conn, const std::string& companyId,
                                             const std::string& brandId);

}  // namespace pelor::reports
