#include "actions/keyword_page.h"

#include <algorithm>
#include <optional>
#include <string_view>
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

// The hit query's columns: the id, then (sorted here) the creation time.
constexpr std::size_t kIdColumn = 0;
constexpr std::size_t kTimeColumn = 1;

// Hits as read, their ids kept end to end in one text rather than one allocation each.
class Hits {
 public:
  // False once there are more hits than a page in memory takes.
  bool add(const store::RowView& row) {
    if (hits_.size() == kMaxHits) return false;
    auto id = row.textAt(kIdColumn);
    hits_.push_back({row.integerAt(kTimeColumn), ids_.size(), id.size()});
    ids_ += id;
    return true;
  }

  // SQLite orders texts by their bytes, as string views compare them; so the page comes out
  // the same as from its ORDER BY, without the temporary b-tree it builds for one.
  IdPage page(const Paging& paging) {
    auto [first, last] = window(paging, hits_.size());
    auto newer = [this](const Hit& a, const Hit& b) {
      return a.time != b.time ? a.time > b.time : idOf(a) > idOf(b);
    };
    if (first < last)
      std::partial_sort(hits_.begin(), hits_.begin() + static_cast<std::ptrdiff_t>(last),
                        hits_.end(), newer);
    IdPage out{{}, static_cast<int64_t>(hits_.size())};
    for (auto i = first; i < last; ++i) out.ids.emplace_back(idOf(hits_[i]));
    return out;
  }

 private:
  struct Hit {
    int64_t time;
    std::size_t idStart, idSize;
  };
  std::string_view idOf(const Hit& hit) const {
    return std::string_view(ids_).substr(hit.idStart, hit.idSize);
  }
  std::vector<Hit> hits_;
  std::string ids_;
};

// The page read in memory, or none when there are more hits than it takes.
std::optional<IdPage> pageInMemory(store::Connection& conn, const std::string& sql,
                                   const store::Params& params, const Paging& page) {
  Hits hits;
  bool fits = true;
  conn.forEach(sql, params, [&](const store::RowView& row) { fits = fits && hits.add(row); });
  if (!fits) return std::nullopt;
  return hits.page(page);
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
  if (conn.dialect() == store::Dialect::Sqlite) {
    if (auto inMemory = pageInMemory(
            conn, select + ", " + alias + ".create_time AS hit_time" + from + bound, params, page))
      return std::move(*inMemory);
  } else if (auto hits = conn.query(select + from + order + bound, params);
             hits.size() <= kMaxHits) {
    return pageOf(hits, page);
  }
  IdPage out;
  out.total = conn.queryOne("SELECT COUNT(*) AS n" + from, params)->integer("n");
  auto paged = params;
  paged.insert(paged.end(), {page.pageSize, page.offset()});
  for (auto& r : conn.query(select + from + order + " LIMIT ? OFFSET ?", paged))
    out.ids.push_back(r.takeText(kIdColumn));
  return out;
}

}  // namespace pelor::actions
