#include "actions/keyword_page.h"

#include <algorithm>

namespace pelor::actions {
namespace {

// More hits than this are counted and paged by the database: reading every id costs more then.
constexpr std::size_t kMaxHits = 5000;

}  // namespace

IdPage keywordPage(store::Connection& conn, const std::string& id, const std::string& from,
                   const std::string& order, const store::Params& params, const Paging& page) {
  // The bound is a constant of the statement, never a parameter: a planner then knows it reads
  // every hit and takes the search index.
  auto hits = conn.query(
      "SELECT " + id + " AS hit_id" + from + order + " LIMIT " + std::to_string(kMaxHits + 1),
      params);
  IdPage out;
  if (hits.size() <= kMaxHits) {
    out.total = static_cast<int64_t>(hits.size());
    auto first = std::min<std::size_t>(static_cast<std::size_t>(page.offset()), hits.size());
    auto last = std::min<std::size_t>(first + static_cast<std::size_t>(page.pageSize), hits.size());
    for (auto i = first; i < last; ++i) out.ids.push_back(hits[i].text("hit_id"));
    return out;
  }
  out.total = conn.queryOne("SELECT COUNT(*) AS n" + from, params)->integer("n");
  auto paged = params;
  paged.insert(paged.end(), {page.pageSize, page.offset()});
  for (const auto& r :
       conn.query("SELECT " + id + " AS hit_id" + from + order + " LIMIT ? OFFSET ?", paged))
    out.ids.push_back(r.text("hit_id"));
  return out;
}

}  // namespace pelor::actions
