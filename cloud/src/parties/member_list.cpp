// organization/member/list: the company's members as pickers offer them (employee party type).
#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/text.h"
#include "parties/parties_actions.h"

namespace pelor::parties {
namespace {

using actions::Call;
using nlohmann::json;

// Builds one WHERE clause and one parameter list, then runs both twice: once for the total count,
// and once with LIMIT and OFFSET added for the page. Both queries therefore see the same filters.
json list(Call& call) {
  std::string where = " FROM member m WHERE m.company_id = ? AND m.deleted = 0";
  store::Params params{call.member->companyId};
  auto keyword = text::trim(actions::textField(call.data, "keyword"));
  // The keyword length is counted in UTF-8 characters, not bytes. Anything over 50 is refused
  // before any query runs.
  if (text::utf8Length(keyword) > 50) throw err::badParam("关键词过长");
  if (!keyword.empty()) {
    where += " AND (m.name LIKE ? ESCAPE '\\' OR m.mobile LIKE ? ESCAPE '\\')";
    // The same pattern is bound twice, once for name and once for mobile, so a hit in either
    // column matches.
    auto pattern = actions::containsPattern(keyword);
    params.insert(params.end(), {pattern, pattern});
  }
  // A missing or negative state means no state filter, while state 0 is a real filter.
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0) {
    where += " AND m.state = ?";
    params.emplace_back(std::in_place_type<int64_t>, state);
  }
  auto ids = actions::listField(call.data, "ids");
  // More than 500 ids is refused, which bounds the placeholders in the IN list. Every id must be a
  // string.
  if (ids.size() > 500) throw err::badParam("参数格式错误: ids");
  if (!ids.empty()) {
    where += " AND m._id IN (";
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (!ids[i].is_string()) throw err::badParam("参数格式错误: ids");
      where += i ? ", ?" : "?";
      params.emplace_back(std::in_place_type<std::string>, ids[i].get<std::string>());
    }
    where += ")";
  }
  auto page = actions::pagingOf(call.data, 20);
  auto total = call.conn.queryOne("SELECT COUNT(*) AS n" + where, params)->integer("n");
  // Paging values are appended only after the count has run, so they line up with LIMIT ? OFFSET ?
  // and never reach the count query.
  params.insert(params.end(), {page.pageSize, page.offset()});
  json rows = json::array();
  // Ordering by create_time and then _id keeps pages stable when two members share a creation
  // time.
  for (const auto& r :
       call.conn.query("SELECT m._id, m.name, m.mobile, m.state, m.create_time" + where +
                           " ORDER BY m.create_time, m._id LIMIT ? OFFSET ?",
                       params))
    rows.push_back({{"_id", r.text("_id")},
                    {"name", r.text("name")},
                    {"mobile", r.text("mobile")},
                    {"state", r.integer("state")},
                    {"create_time", r.integer("create_time")}});
  return actions::pageAnswer(std::move(rows), total);
}

}  // namespace

void registerMemberListActions(actions::ActionTable& table) {
  table.add("organization/member/list", actions::anyMember(), actions::Tx::Read, list);
}

}  // namespace pelor::parties
