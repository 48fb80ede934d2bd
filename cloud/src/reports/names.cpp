/*
 * Reads display names and goods facts for reports, every query limited to one company. namesIn
 * serves the store, member, goods_category and goods_brand tables by an id column; memberNames
 * makes a second pass by login for keys no member id matched. goodsFacts reads each goods' name,
 * category and brand, and goodsWhere lists goods ids by category or brand.
 */
#include "reports/names.h"

#include "store/bulk.h"

namespace pelor::reports {
namespace {

// An empty id list returns an empty map without a query. The SQL stops at the id column and the
// ids are passed separately, for the bulk helper to complete the condition; a repeated id keeps
// its first name.
Names namesIn(store::Connection& conn, const std::string& companyId, const char* table,
              const char* idColumn, std::vector<std::string> ids) {
  Names out;
  if (ids.empty()) return out;
  // Read as they arrive: a report names tens of thousands of rows, kept once, in the map.
  store::bulk::forEachIn(conn,
                         std::string("SELECT ") + idColumn + ", name FROM " + table +
                             " WHERE company_id = ? AND " + idColumn,
                         {companyId}, std::move(ids), "",
                         [&](const store::RowView& r) { out.emplace(r.textAt(0), r.textAt(1)); });
  return out;
}

// Only the column name is pasted into the SQL, and the callers pass it as a fixed text; the
// company and the value are bound.
std::unordered_set<std::string> goodsWhere(store::Connection& conn, const std::string& companyId,
                                           const char* column, const std::string& value) {
  std::unordered_set<std::string> out;
  for (auto& r :
       conn.query(std::string("SELECT _id FROM goods WHERE company_id = ? AND ") + column + " = ?",
                  {companyId, value}))
    out.insert(r.takeText(0));
  // Lines without goods are filed under no category and no brand.
  if (value.empty()) out.insert("");
  return out;
}

}  // namespace

Names storeNames(store::Connection& conn, const std::string& companyId,
                 std::vector<std::string> ids) {
  return namesIn(conn, companyId, "store", "_id", std::move(ids));
}

Names memberNames(store::Connection& conn, const std::string& companyId,
                  std::vector<std::string> keys) {
  // keys is copied here because the second pass needs it: with keys "m1" and "u7", where only "m1"
  // is a member id, "u7" is looked up as a login. A name found by member id is never replaced, as
  // emplace keeps the first.
  auto out = namesIn(conn, companyId, "member", "_id", keys);
  std::vector<std::string> logins;
  for (auto& key : keys)
    if (!out.count(key)) logins.push_back(key);
  for (auto& [login, name] : namesIn(conn, companyId, "member", "user_id", std::move(logins)))
    out.emplace(login, name);
  return out;
}

Names categoryNames(store::Connection& conn, const std::string& companyId,
                    std::vector<std::string> ids) {
  return namesIn(conn, companyId, "goods_category", "_id", std::move(ids));
}

Names brandNames(store::Connection& conn, const std::string& companyId,
                 std::vector<std::string> ids) {
  return namesIn(conn, companyId, "goods_brand", "_id", std::move(ids));
}

std::unordered_map<std::string, GoodsFacts> goodsFacts(store::Connection& conn,
                                                       const std::string& companyId,
                                                       std::vector<std::string> ids) {
  std::unordered_map<std::string, GoodsFacts> out;
  if (ids.empty()) return out;
  // Columns are taken in query order into name, categoryId and brandId.
  for (auto& r : store::bulk::queryIn(
           conn, "SELECT _id, name, cid, brand_id FROM goods WHERE company_id = ? AND _id",
           {companyId}, std::move(ids)))
    out.emplace(r.takeText(0), GoodsFacts{r.takeText(1), r.takeText(2), r.takeText(3)});
  return out;
}

std::unordered_set<std::string> goodsOfCategory(store::Connection& conn,
                                                const std::string& companyId,
                                                const std::string& categoryId) {
  // Matches on the goods' cid column; an empty categoryId also yields the empty id.
  return goodsWhere(conn, companyId, "cid", categoryId);
}

std::unordered_set<std::string> goodsOfBrand(store::Connection& conn, const std::string& companyId,
                                             const std::string& brandId) {
  // Matches on brand_id; an empty brandId also yields the empty id.
  return goodsWhere(conn, companyId, "brand_id", brandId);
}

}  // namespace pelor::reports
