/*
 * Seeds a company's built-in status dictionary and its two items, the first with sort 0 and the
 * next with sort 1, all stamped with the same moment.
 */
#include "settings/builtin_dicts.h"

#include "core/ids.h"

namespace pelor::settings {

void seedDictionaries(store::Connection& conn, const std::string& companyId, int64_t nowMs) {
  // An existing status dictionary means the seed already ran, so the items are skipped as well and
  // a rerun adds nothing.
  if (conn.queryOne("SELECT 1 AS x FROM dict WHERE company_id = ? AND code = 'status'",
                    {companyId}))
    return;
  conn.execute(
      "INSERT INTO dict (_id, company_id, code, name, state, builtin, doc, create_time, "
      "update_time) VALUES (?, ?, 'status', '状态', 1, 1, '{\"remark\":\"\"}', ?, ?)",
      {newId(nowMs), companyId, nowMs, nowMs});
  int64_t sort = 0;
  for (const auto& [name, value] : {std::pair{"正常", "1"}, std::pair{"停用", "0"}})
    conn.execute(
        "INSERT INTO dict_item (_id, company_id, code, name, value, state, sort, doc, "
        "create_time, update_time) VALUES (?, ?, 'status', ?, ?, 1, ?, '{\"remark\":\"\"}', ?, ?)",
        {newId(nowMs), companyId, name, value, sort++, nowMs, nowMs});
}

}  // namespace pelor::settings
