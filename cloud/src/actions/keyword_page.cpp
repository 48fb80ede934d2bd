#include "actions/keyword_page.h"

#include <algorithm>
#include <utility>

namespace pelor::actions {
namespace {

// More hits than this are counted and paged by the database: reading every id costs more then.
constexpr std::size_t kMaxHits = 5000;

// The rows [first, last) of `n` that a page shows.
std::pair<std::size_t, std::size_t> window(const Paging& page, std::size_t n) {
  auto first = std::min<std::size_t>(static_cast<std::size_t>(page.offset()), n);
  return {first, std::min<std::size_t>(first + static_cast<std::size_t>(page.pageSize), n)};
}

struct Hit {
  int64_t time;
  std::string id;
};

// The hit query's columns: the id, then (sorted here) the creation time.
constexpr std::size_t kIdColumn = 0;
constexpr std::size_t kTimeColumn = 1;

// SQLite orders texts by their bytes, as std::string compares them; so the page comes out the
// same as from its ORDER BY, without the temporary b-tree it builds for one.
IdPage pageInMemory(store::Rows& rows, const Paging& page) {
  std::vector<Hit> hits;
  hits.reserve(rows.size());
  for (auto& r : rows) hits.push_back({r.integerAt(kTimeColumn), r.takeText(kIdColumn)});
  auto [first, last] = window(page, hits.size());
  if (first < last)
    std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(last), hits.end(),
                      [](const Hit& a, const Hit& b) {
                        return a.time != b.time ? a.time > b.time : a.id > b.id;
                      });
  IdPage out{{}, static_cast<int64_t>(hits.size())};
  for (auto i = first; i < last; ++i) out.ids.push_back(std::move(hits[i].id));
  return out;
}

IdPage pageOf(store::Rows& rows, const Paging& page) {
  auto [first, last] = window(page, rows.size());
  IdPage out{{}, static_cast<int64_t>(rows.size())};
  for (auto i = first; i < last; ++i) out.ids.push_back(rows[i].takeText(kIdColumn));
  return out;
}

}  // namespace

IdPage keywordPage(store::Connection& conn, const std::string& alias, const std::string& from,
                   const store::Params& params, const Paging& page) {
  const auto select = "SELECT " + alias + "._id AS hit_id";
  const auto order = " ORDER BY " + alias + ".create_time DESC, " + alias + "._id DESC";
  // The bound is a constant of the statement, never a parameter: a planner then knows it reads
  // every hit and takes the search index.
  const auto bound = " LIMIT " + std::to_string(kMaxHits + 1);
  // PostgreSQL orders texts by the database's collation, so it sorts its hits itself.
  bool sortHere = conn.dialect() == store::Dialect::Sqlite;
  auto hits =
      sortHere
          ? conn.query(select + ", " + alias + ".create_time AS hit_time" + from + bound, params)
          : conn.query(select + from + order + bound, params);
  if (hits.size() <= kMaxHits) return sortHere ? pageInMemory(hits, page) : pageOf(hits, page);
  IdPage out;
  out.total = conn.queryOne("SELECT COUNT(*) AS n" + from, params)->integer("n");
  auto paged = params;
  paged.insert(paged.end(), {page.pageSize, page.offset()});
  for (auto& r : conn.query(select + from + order + " LIMIT ? OFFSET ?", paged))
    out.ids.push_back(r.takeText(kIdColumn));
  return out;
}

}  // namespace pelor::actions
