/*
 * Builds one listing query for a RecordList: the company's rows, or shared rows, plus its
 * conditions and a name keyword filter, newest first by create_time then _id. With pageNo it also
 * counts the matches and answers one page with the total.
 */
#include "printing/record_list.h"

#include "actions/params.h"
#include "actions/records.h"
#include "core/text.h"
#include "store/dialect.h"

namespace pelor::printing {

namespace {
constexpr int64_t kMaxListed = 500;
}

nlohmann::json listRecords(actions::Call& call, RecordList list) {
  std::string where = " FROM " + list.table + " WHERE company_id = ?" + list.conditions;
  // A shared list binds std::string() in place of the caller's company, so it matches the
  // library's rows rather than the company's.
  store::Params params{list.shared ? std::string() : call.member->companyId};
  for (auto& value : list.params) params.emplace_back(std::move(value));
  auto keyword = actions::keywordField(call.data);
  if (!keyword.empty()) {
    store::sql::containsText(call.conn.dialect(), {"name"}, keyword).andInto(where, params);
  }
  // Without pageNo, the first kMaxListed rows are answered as a bare array and no count is run.
  const bool paged = call.data.is_object() && call.data.contains("pageNo");
  auto page = paged ? actions::pagingOf(call.data) : actions::Paging{1, kMaxListed};
  // The count first: the page's bounds then join the same parameters.
  int64_t total = 0;
  if (paged) total = call.conn.queryOne("SELECT COUNT(*) AS n" + where, params)->integer("n");
  // Limit and offset go last because they bind the final two placeholders, after those the count
  // query used.
  params.emplace_back(page.pageSize);
  params.emplace_back(page.offset());
  auto rows = nlohmann::json::array();
  for (const auto& r : call.conn.query("SELECT " + list.columns + where +
                                           " ORDER BY create_time DESC, _id DESC LIMIT ? OFFSET ?",
                                       params))
    rows.push_back(list.toJson(r));
  if (!paged) return rows;
  return actions::pageAnswer(std::move(rows), total);
}

}  // namespace pelor::printing
