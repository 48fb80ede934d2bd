#pragma once
// The lists of the printing area's tables: the caller's company's rows, newest first, filtered by
// name (`keyword`) and by any further conditions; every row (up to a bound) without paging
// fields, one page as { data, total } with `pageNo`.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "actions/action_table.h"
#include "store/database.h"

namespace pelor::printing {

struct RecordList {
  std::string table;
  std::string columns;
  std::string conditions;  // " AND …" with `params`
  store::Params params;
  std::function<nlohmann::json(const store::Row&)> toJson;
  bool shared = false;  // rows kept under no company (the template library), not the caller's
};

nlohmann::json listRecords(actions::Call& call, RecordList list);

}  // namespace pelor::printing
