#pragma once
// One page of a list filtered by a keyword, with the number of all its rows. A keyword hits few
// rows: their ids are read once, in list order, and give both the page and the total. The
// statement names no page bounds, so no planner takes the list's ordered index for a shortcut
// and filters every row of the company through the keyword (what a prepared `LIMIT ?` invites
// on PostgreSQL). Past a bound of hits the database counts and pages instead.
#include <cstdint>
#include <string>
#include <vector>

#include "actions/params.h"
#include "store/database.h"

namespace pelor::actions {

struct IdPage {
  std::vector<std::string> ids;  // the page's ids in list order
  int64_t total = 0;
};

// `id` selects the row id ("g._id"), `from` is " FROM … WHERE …" with its `params`, `order` is
// " ORDER BY …" (a total order, so pages never overlap).
IdPage keywordPage(store::Connection& conn, const std::string& id, const std::string& from,
                   const std::string& order, const store::Params& params, const Paging& page);

}  // namespace pelor::actions
