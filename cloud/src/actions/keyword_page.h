#pragma once
// One page of a list filtered by a keyword, with the number of all its rows. A keyword hits few
// rows: their ids are read once and give both the page and the total. The statement names no
// page bounds, so no planner takes the list's ordered index for a shortcut and filters every
// row of the company through the keyword (what a prepared `LIMIT ?` invites on PostgreSQL).
// Past a bound of hits the database counts and pages instead.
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

// Lists newest first: `alias`.create_time DESC, `alias`._id DESC (a total order, so pages never
// overlap). `from` is " FROM … WHERE …" with its `params`.
IdPage keywordPage(store::Connection& conn, const std::string& alias, const std::string& from,
                   const store::Params& params, const Paging& page);

}  // namespace pelor::actions
