// The receivable and payable report: per customer (supplier), the arrears at the start of a
// period, added in it, settled in it and still open, from approved live documents by their
// business date. Whole months come from the running totals (finance/party_arrears.h), the
// partial months at the edges from the documents. Every row is answered (the page shows them
// without a pager).
#include <algorithm>
#include <array>
#include <unordered_map>

#include "actions/params.h"
#include "actions/records.h"
#include "core/company_calendar.h"
#include "core/errors.h"
#include "core/json_text.h"
#include "core/money.h"
#include "core/text.h"
#include "finance/party_arrears.h"
#include "finance/settle_actions.h"
#include "store/dialect.h"

namespace pelor::finance {
namespace {

using actions::Call;
using nlohmann::json;

struct Figures {
  int64_t should = 0, actual = 0, discount = 0;
};

// Per party, the sums of everything dated before two moments: the period's start and end.
struct Row {
  Figures before, upTo;
};
using Rows = std::unordered_map<std::string, Row>;

// Everything dated before `at`, as whole months below `months` from the totals plus (or minus,
// `sign` −1) the documents dated in [from, to). The nearer month boundary is taken, so at most
// half a month of documents is read at each edge.
struct Cut {
  int64_t months = 0;
  int64_t from = 0, to = 0;
  int sign = 0;  // 0: no documents to read
};

Cut cutAt(int64_t at) {
  if (at == INT64_MIN) return {INT64_MIN};
  if (at == INT64_MAX) return {INT64_MAX};
  auto month = companyMonth(at);
  auto first = monthStartMs(month), next = monthStartMs(calendar::nextMonth(month));
  if (at == first) return {month};
  if (at - first <= next - at) return {month, first, at, 1};
  return {calendar::nextMonth(month), at, next, -1};
}

Figures& pick(Row& row, bool upTo) { return upTo ? row.upTo : row.before; }

// The sums of whole periods (years or months) per party, for the two cuts at once: a row counts
// for a cut when its period lies in (from, to) of that cut.
struct Span {
  int64_t from = 0, to = 0;  // exclusive both ends
};

constexpr const char* kSumColumns[] = {"should_money", "actual_money", "discount_money"};

void addPeriods(Call& call, const PartySide& side, const char* table, const char* period,
                const Span& start, const Span& end, Rows& rows) {
  bool any = false;
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (const auto& s : {start, end})
    if (s.from < s.to - 1) {  // some whole period lies strictly between
      any = true;
      lo = std::min(lo, s.from);
      hi = std::max(hi, s.to);
    }
  if (!any) return;
  // One sum per figure and cut; their names are made once rather than looked up per party.
  std::array<std::array<std::string, 3>, 2> names;
  std::string sums;
  store::Params params;
  for (int i = 0; i < 3; ++i)
    for (int cut = 0; cut < 2; ++cut) {
      const auto& span = cut ? end : start;
      names[cut][i] = std::string(kSumColumns[i]) + (cut ? "_b" : "_a");
      sums += std::string(", CAST(SUM(CASE WHEN ") + period + " > ? AND " + period + " < ? THEN " +
              kSumColumns[i] + " ELSE 0 END) AS BIGINT) AS " + names[cut][i];
      params.insert(params.end(), {span.from, span.to});
    }
  params.insert(params.end(), {call.member->companyId, static_cast<int64_t>(side.side), lo, hi});
  for (const auto& r : call.conn.query("SELECT party_id" + sums + " FROM " + table +
                                           " WHERE company_id = ? AND side = ? AND " + period +
                                           " > ? AND " + period + " < ? GROUP BY party_id",
                                       params)) {
    auto& row = rows[r.text("party_id")];
    for (bool upTo : {false, true}) {
      auto& f = pick(row, upTo);
      const auto& cut = names[upTo];
      f.should += r.integer(cut[0]);
      f.actual += r.integer(cut[1]);
      f.discount += r.integer(cut[2]);
    }
  }
}

// Whole months below a cut: the whole years before its year, then its year's months.
Span yearsBelow(const Cut& c) {
  if (c.months == INT64_MIN) return {};
  if (c.months == INT64_MAX) return {INT64_MIN, INT64_MAX};
  return {INT64_MIN, c.months / 100};
}
Span monthsBelow(const Cut& c) {
  if (c.months == INT64_MIN || c.months == INT64_MAX) return {};
  return {c.months / 100 * 100, c.months};
}

void addMonths(Call& call, const PartySide& side, const Cut& start, const Cut& end, Rows& rows) {
  addPeriods(call, side, "arrears_year", "year", yearsBelow(start), yearsBelow(end), rows);
  addPeriods(call, side, "arrears_month", "month", monthsBelow(start), monthsBelow(end), rows);
}

// The documents of one edge, added to the sums before the start or before the end.
void addEdge(Call& call, const PartySide& side, const Cut& cut, bool upTo, Rows& rows) {
  if (cut.sign == 0) return;
  std::string column = side.column;
  for (const auto& r : call.conn.query(
           "SELECT " + column +
               " AS party, orders_type, CAST(SUM(orders_total_money) AS BIGINT) AS total FROM "
               "orders WHERE company_id = ? AND orders_type IN (?, ?) AND void = 0 AND "
               "orders_date >= ? AND orders_date < ? AND state >= 1 GROUP BY " +
               column + ", orders_type",
           {call.member->companyId, std::string(side.trade), std::string(side.refund), cut.from,
            cut.to})) {
    if (r.text("party").empty()) continue;
    pick(rows[r.text("party")], upTo).should +=
        cut.sign * orderCounting(r.text("orders_type"))->second * r.integer("total");
  }
  for (const auto& r : call.conn.query(
           "SELECT biz_id, settle_type, CAST(SUM(actual_money) AS BIGINT) AS actual, "
           "CAST(SUM(discount_money) AS BIGINT) AS discount FROM settle_orders WHERE company_id "
           "= ? AND orders_type IN ('receipt', 'payment') AND void = 0 AND orders_date >= ? AND "
           "orders_date < ? AND state >= 1 GROUP BY biz_id, settle_type",
           {call.member->companyId, cut.from, cut.to})) {
    auto how = moneyCounting(r.integer("settle_type"));
    if (!how || how->side != side.side || r.text("biz_id").empty()) continue;
    auto& f = pick(rows[r.text("biz_id")], upTo);
    f.actual += cut.sign * how->cash * r.integer("actual");
    f.discount += cut.sign * how->discount * r.integer("discount");
  }
}

void appendFen(std::string& out, int64_t tenths) {
  if (tenths % 10 == 0) return json_text::appendInteger(out, tenths / 10);
  json_text::appendValue(out, money::storedToFen(tenths));
}

// One party's answer row as JSON text, members in key order as a dumped object has them. An
// answer can hold tens of thousands of rows; as a value tree they cost more than the queries.
void appendPartyRow(std::string& out, std::string_view id, std::string_view name, int64_t begin,
                    const Figures& in, int64_t unsettle) {
  auto settled = in.actual + in.discount;
  out += '{';
  json_text::appendKey(out, "begin_amount");
  appendFen(out, begin);
  json_text::appendKey(out, "biz_id");
  json_text::appendString(out, id);
  json_text::appendKey(out, "biz_name");
  json_text::appendString(out, name);
  const std::pair<const char*, int64_t> amounts[] = {{"net_actual_amount", in.actual},
                                                     {"net_discount_amount", in.discount},
                                                     {"net_settled_amount", settled},
                                                     {"net_should_amount", in.should},
                                                     {"net_unsettle_amount", unsettle}};
  for (const auto& [key, tenths] : amounts) {
    json_text::appendKey(out, key);
    appendFen(out, tenths);
  }
  out += '}';
}

json report(Call& call, const PartySide& side) {
  static const json none = json::object();
  const auto& d = call.data.is_object() ? call.data : none;
  int64_t start = actions::rangeStartField(d, "startDay").value_or(INT64_MIN);
  auto last = actions::rangeEndField(d, "endDay");
  int64_t end = last ? *last + 1 : INT64_MAX;
  // A period that ends before it starts holds nothing; it opens with what was open at its start.
  end = std::max(end, start);
  auto startCut = cutAt(start), endCut = cutAt(end);
  Rows rows;
  store::sql::preferSortedGroups(call.conn);
  addMonths(call, side, startCut, endCut, rows);
  addEdge(call, side, startCut, false, rows);
  addEdge(call, side, endCut, true, rows);
  std::string where = " WHERE company_id = ?";
  store::Params params{call.member->companyId};
  if (auto keyword = actions::keywordField(d); !keyword.empty()) {
    store::sql::containsText(call.conn.dialect(), {"name"}, keyword).andInto(where, params);
  }
  auto parties = call.conn.query(std::string("SELECT _id, name, initial_arrears FROM ") +
                                     side.table + where + " ORDER BY code, _id",
                                 params);
  // { data: [rows], total }, the page's answer, written as text.
  std::string out = "{\"data\":[";
  out.reserve(parties.size() * 256);
  int64_t total = 0;
  for (const auto& p : parties) {
    auto id = p.text("_id");
    auto it = rows.find(id);
    auto initial = p.integer("initial_arrears");
    if (it == rows.end() && initial == 0) continue;
    Row row = it == rows.end() ? Row{} : it->second;
    Figures in{row.upTo.should - row.before.should, row.upTo.actual - row.before.actual,
               row.upTo.discount - row.before.discount};
    auto begin = initial + row.before.should - row.before.actual - row.before.discount;
    auto unsettle = begin + in.should - in.actual - in.discount;
    if (begin == 0 && in.should == 0 && in.actual == 0 && in.discount == 0 && unsettle == 0)
      continue;
    if (total++ > 0) out += ',';
    appendPartyRow(out, id, p.text("name"), begin, in, unsettle);
  }
  out += "],\"total\":";
  json_text::appendInteger(out, total);
  out += '}';
  call.dataText = std::make_shared<const std::string>(std::move(out));
  return nullptr;
}

}  // namespace

void registerSettleReportActions(actions::ActionTable& table) {
  using actions::Tx;
  // The pages call finance/settle/…; finance/report/… names the same report.
  for (const char* folder : {"finance/settle/", "finance/report/"}) {
    table.add(std::string(folder) + "listStoreSettleStats", actions::anyOf({"settle-store-stats"}),
              Tx::Read, [](Call& c) { return report(c, kCustomerSide); });
    table.add(std::string(folder) + "listSupplierSettleStats",
              actions::anyOf({"settle-supplier-stats"}), Tx::Read,
              [](Call& c) { return report(c, kSupplierSide); });
  }
}

}  // namespace pelor::finance
