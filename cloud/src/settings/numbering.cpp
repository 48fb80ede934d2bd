/*
 * Issues master codes and document numbers from per-company rows of code_counter, and seeds, reads
 * and checks the bill_no_rule rows that shape the numbers. A document number is its rule's prefix,
 * the moment formatted by the rule's tokens at a fixed UTC+8 offset, and a padded sequence; prefix
 * plus formatted moment is the counter's period key, so each period counts on its own. bump
 * upserts the counter in one statement and, given an InUse target, bumps again until the code is
 * free. ordersNoAhead and readOrdersNoAhead build the statements nextOrdersNo runs, so they can be
 * sent early.
 */
#include "settings/numbering.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "store/dialect.h"

namespace pelor::settings {
namespace {

// Document kinds with their numbering prefix, in the order the rules list shows them.
struct Kind {
  const char* type;
  const char* name;
  const char* prefix;
};
// Seeded in this order, each kind's index becoming its seq, which numberingRules sorts by.
constexpr std::array<Kind, 13> kKinds{{{"sales", "销售单", "XS"},
                                       {"sales-refund", "销退单", "XT"},
                                       {"purchase", "采购单", "CG"},
                                       {"purchase-refund", "购退单", "CT"},
                                       {"receipt", "收款单", "SK"},
                                       {"payment", "付款单", "FK"},
                                       {"chargeoff", "核销单", "HX"},
                                       {"finTransfer", "转账单", "ZZ"},
                                       {"dailyIncpay", "收支单", "SZ"},
                                       {"stock", "库存单", "KC"},
                                       {"invetak", "盘点单", "PD"},
                                       {"transfer", "调拨单", "DB"},
                                       {"deliver", "发货单", "FH"}}};
// The only tokens a rule may hold, in the order saveNumberingRule requires them.
constexpr std::array<const char*, 5> kTokens{"YYYY", "MM", "DD", "HH", "mm"};

// Upsert on the counter's key: a new row stores the fourth parameter, an existing one moves to
// last_seq + 1, raised to the floor if below it. With floor 100 and last_seq 5 the next is 100;
// with last_seq 100 it is 101.
constexpr const char* kBump =
    "INSERT INTO code_counter (company_id, kind, period_key, last_seq) VALUES (?, ?, ?, ?) ON "
    "CONFLICT (company_id, kind, period_key) DO UPDATE SET last_seq = CASE WHEN "
    "code_counter.last_seq + 1 < ? THEN ? ELSE code_counter.last_seq + 1 END RETURNING last_seq";

// Left-pads with zeros to width and never truncates: padded(7, 3) is "007", padded(1234, 3) stays
// "1234".
std::string padded(int64_t n, int64_t width) {
  auto digits = std::to_string(n);
  if (static_cast<int64_t>(digits.size()) < width)
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return digits;
}

// An issued code: `prefix` + the sequence padded to `width`.
struct Code {
  std::string prefix;
  int64_t width;
};

// The bump of the counter under `key`: one more than the last, never below `floor` (a new
// counter starts there), answering `last_seq`. On PostgreSQL with `inUse` it also answers
// whether the code is `taken`: the bump and the check are one statement, one round trip (the
// code padded there as padded() does).
store::Statement bumpStatement(store::Dialect dialect, const std::string& companyId,
                               const std::string& kind, const std::string& key, int64_t floor,
                               const Code& code, const InUse* inUse) {
  // The inserted value is at least 1 while the CASE compares with floor as given, so with floor 0
  // a new counter starts at 1.
  store::Params params{companyId, kind, key, std::max<int64_t>(1, floor), floor, floor};
  if (!inUse || dialect != store::Dialect::Postgres) return {kBump, std::move(params)};
  // The CTE pads last_seq as padded() does, with lpad only when shorter, so the EXISTS test sees
  // the exact code the caller will return.
  auto sql = std::string("WITH bumped AS (") + kBump +
             "), issued AS (SELECT last_seq, CAST(? AS TEXT) || CASE WHEN length(CAST(last_seq "
             "AS TEXT)) < ? THEN lpad(CAST(last_seq AS TEXT), ?, '0') ELSE CAST(last_seq AS "
             "TEXT) END AS code FROM bumped) SELECT last_seq, EXISTS (SELECT 1 FROM " +
             inUse->table + " WHERE " + inUse->column + " = issued.code AND " + inUse->where +
             ") AS taken FROM issued";
  // Parameter order follows the text: the bump's six, then prefix and width twice (the length test
  // and lpad), then the InUse parameters.
  params.insert(params.end(), {code.prefix, code.width, code.width});
  params.insert(params.end(), inUse->params.begin(), inUse->params.end());
  return {std::move(sql), std::move(params)};
}

// Issues the next sequence under `key`, skipping those whose code is in use when `inUse` is
// given. A save that numbers waits on the counter row from here until it ends.
int64_t bump(store::Connection& conn, const std::string& companyId, const std::string& kind,
             const std::string& key, int64_t floor, const Code& code, const InUse* inUse) {
  // Built once; each pass runs it again, so a taken code uses up its sequence: with 5 taken and 6
  // free, the loop returns 6 and the counter stays at 6.
  auto [sql, params] = bumpStatement(conn.dialect(), companyId, kind, key, floor, code, inUse);
  for (;;) {
    auto r = conn.queryOne(sql, params);
    auto seq = r->integer("last_seq");
    if (!inUse) return seq;
    bool taken = conn.dialect() == store::Dialect::Postgres
                     ? r->integer("taken") != 0
                     : settings::inUse(conn, *inUse, code.prefix + padded(seq, code.width));
    if (!taken) return seq;
  }
}

// Maps the columns into BillNoRule's field order: id, type, name, prefix, rule, width, start.
BillNoRule ruleOf(const store::Row& r) {
  return {r.text("_id"),  r.text("orders_type"), r.text("name"),          r.text("prefix"),
          r.text("rule"), r.integer("set_num"),  r.integer("init_seq_no")};
}

constexpr const char* kRuleRead =
    "SELECT * FROM bill_no_rule WHERE company_id = ? AND orders_type = ?";

std::optional<BillNoRule> storedRule(store::Connection& conn, const std::string& companyId,
                                     const std::string& ordersType) {
  auto r = conn.queryOne(kRuleRead, {companyId, ordersType});
  if (!r) return std::nullopt;
  return ruleOf(*r);
}

}  // namespace

// Both kinds of counter share code_counter's kind column; the code: and orders: prefixes keep a
// kind "goods" apart from a document kind "sales".
std::string masterCodeCounter(const std::string& kind) { return "code:" + kind; }
std::string ordersNoCounter(const std::string& ordersType) { return "orders:" + ordersType; }

std::string companyDay(int64_t nowMs) { return formatByRule(nowMs, "YYYYMMDD"); }

std::string formatByRule(int64_t nowMs, const std::string& rule) {
  using namespace std::chrono;
  // Company time is UTC shifted by a fixed 8 hours: nowMs 0 falls at 08:00, so "HHmm" gives
  // "0800".
  auto local = sys_time<milliseconds>(milliseconds(nowMs)) + hours(8);
  auto day = floor<days>(local);
  year_month_day ymd(day);
  hh_mm_ss time(floor<minutes>(local - day));
  auto two = [](unsigned v) { return padded(v, 2); };
  std::string out;
  // Tokens are matched left to right and case matters (MM month, mm minutes); any other character
  // is skipped and not copied, so "YYYY-MM" yields six digits.
  for (std::size_t i = 0; i < rule.size();) {
    if (rule.compare(i, 4, "YYYY") == 0) {
      out += padded(static_cast<int>(ymd.year()), 4), i += 4;
    } else if (rule.compare(i, 2, "MM") == 0) {
      out += two(static_cast<unsigned>(ymd.month())), i += 2;
    } else if (rule.compare(i, 2, "DD") == 0) {
      out += two(static_cast<unsigned>(ymd.day())), i += 2;
    } else if (rule.compare(i, 2, "HH") == 0) {
      out += two(static_cast<unsigned>(time.hours().count())), i += 2;
    } else if (rule.compare(i, 2, "mm") == 0) {
      out += two(static_cast<unsigned>(time.minutes().count())), i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

bool inUse(store::Connection& conn, const InUse& where, const std::string& code) {
  // The code is bound first because column = ? comes before the caller's where text and its
  // placeholders.
  store::Params params{code};
  params.insert(params.end(), where.params.begin(), where.params.end());
  return conn
      .queryOne("SELECT 1 AS x FROM " + where.table + " WHERE " + where.column + " = ? AND " +
                    where.where,
                params)
      .has_value();
}

std::string nextMasterCode(store::Connection& conn, const std::string& companyId,
                           const std::string& kind, const std::string& prefix, const InUse& inUse) {
  // Master codes use an empty period key and floor 1, so one counter per kind runs for all time:
  // prefix SP gives SP000001, then SP000002.
  Code code{prefix, 6};
  return prefix +
         padded(bump(conn, companyId, masterCodeCounter(kind), "", 1, code, &inUse), code.width);
}

namespace {

// The rule numbering documents of the type, or the default one for `prefix`.
BillNoRule ordersNoRule(store::Connection& conn, const std::string& companyId,
                        const std::string& ordersType, const std::string& prefix) {
  return storedRule(conn, companyId, ordersType)
      .value_or(BillNoRule{"", ordersType, "", prefix, "YYYYMMDD", 3, 1});
}

// The code of a number issued at `nowMs` by the rule, before its sequence.
Code ordersNoCode(const BillNoRule& rule, int64_t nowMs) {
  // The formatted moment joins the prefix here, so it both starts the number and keys the counter:
  // a new day under YYYYMMDD starts a new counter at initSeqNo.
  return {rule.prefix + formatByRule(nowMs, rule.rule), rule.setNum};
}

}  // namespace

std::string nextOrdersNo(store::Connection& conn, const std::string& companyId,
                         const std::string& ordersType, const std::string& prefix, int64_t nowMs,
                         const InUse* inUse) {
  auto rule = ordersNoRule(conn, companyId, ordersType, prefix);
  auto code = ordersNoCode(rule, nowMs);
  // The rule's start is the floor, so raising it pushes an existing counter up to it on the next
  // bump.
  return code.prefix + padded(bump(conn, companyId, ordersNoCounter(ordersType), code.prefix,
                                   rule.initSeqNo, code, inUse),
                              code.width);
}

void readOrdersNoAhead(store::Connection& conn, const std::string& companyId,
                       const std::string& ordersType) {
  // The same statement and parameters storedRule runs.
  conn.readAhead({{kRuleRead, {companyId, ordersType}}});
}

std::vector<store::Expected> ordersNoAhead(store::Connection& conn, const std::string& companyId,
                                           const std::string& ordersType, const std::string& prefix,
                                           int64_t nowMs, const InUse* inUse) {
  // Reads the rule now and builds the bump from it, so the pair matches what nextOrdersNo runs
  // only while the rule and the formatted period stay the same.
  auto rule = ordersNoRule(conn, companyId, ordersType, prefix);
  auto code = ordersNoCode(rule, nowMs);
  return {{{kRuleRead, {companyId, ordersType}}, false},
          {bumpStatement(conn.dialect(), companyId, ordersNoCounter(ordersType), code.prefix,
                         rule.initSeqNo, code, inUse),
           true}};
}

void seedNumberingRules(store::Connection& conn, const std::string& companyId, int64_t nowMs) {
  int64_t seq = 0;
  // insertIfAbsent on company and type keeps any rule already stored, edited or not; only missing
  // kinds are added, each with width 3 and start 1.
  for (const auto& k : kKinds)
    conn.execute(
        store::sql::insertIfAbsent("bill_no_rule",
                                   {"_id", "company_id", "orders_type", "name", "prefix", "rule",
                                    "set_num", "init_seq_no", "seq", "update_time"},
                                   {"company_id", "orders_type"}),
        {newId(nowMs), companyId, k.type, k.name, k.prefix, "YYYYMMDD", int64_t{3}, int64_t{1},
         seq++, nowMs});
}

std::vector<BillNoRule> numberingRules(store::Connection& conn, const std::string& companyId) {
  std::vector<BillNoRule> out;
  for (const auto& r :
       conn.query("SELECT * FROM bill_no_rule WHERE company_id = ? ORDER BY seq", {companyId}))
    out.push_back(ruleOf(r));
  return out;
}

int64_t currentSequence(store::Connection& conn, const std::string& companyId,
                        const BillNoRule& rule, int64_t nowMs) {
  // Reads without bumping, under the same kind and period key nextOrdersNo would use at this
  // moment.
  auto r = conn.queryOne(
      "SELECT last_seq FROM code_counter WHERE company_id = ? AND kind = ? AND period_key = ?",
      {companyId, ordersNoCounter(rule.ordersType), rule.prefix + formatByRule(nowMs, rule.rule)});
  return r ? r->integer("last_seq") : 0;
}

std::string ruleDesc(const BillNoRule& rule) {
  // The rule part is left out when empty: prefix XS, no tokens and width 4 give "{XS}{####}".
  auto desc = "{" + rule.prefix + "}";
  if (!rule.rule.empty()) desc += "{" + rule.rule + "}";
  return desc + "{" + std::string(static_cast<std::size_t>(rule.setNum), '#') + "}";
}

void saveNumberingRule(store::Connection& conn, const std::string& companyId,
                       const BillNoRule& rule, int64_t nowMs) {
  auto prefixLength = text::utf8Length(rule.prefix);
  if (prefixLength < 2 || prefixLength > 6) throw err::badParam("长度在2-6个字符");
  // The rule is the ticked tokens in their fixed order.
  std::size_t at = 0;
  // Walks the tokens once in fixed order, consuming each that comes next: "YYYYDD" consumes both
  // and passes, "MMYYYY" stops after MM and is refused. An empty rule passes.
  for (const char* token : kTokens) {
    std::string t(token);
    if (rule.rule.compare(at, t.size(), t) == 0) at += t.size();
  }
  if (at != rule.rule.size()) throw err::badParam("参数格式错误: rule");
  // Width 1 to 5 and start 1 to 399; a width of 5 pads a start of 399 to 00399.
  if (rule.setNum < 1 || rule.setNum > 5) throw err::badParam("请填写递增位数(1~5位)");
  if (rule.initSeqNo < 1 || rule.initSeqNo > 399) throw err::badParam("请输入编号起步数值(1~399)");
  // Only prefix, rule, width and start change; type and name stay, and an id not of this company
  // is refused.
  if (conn.execute(
          "UPDATE bill_no_rule SET prefix = ?, rule = ?, set_num = ?, init_seq_no = ?, "
          "update_time = ? WHERE company_id = ? AND _id = ?",
          {rule.prefix, rule.rule, rule.setNum, rule.initSeqNo, nowMs, companyId, rule.id}) == 0)
    throw err::refused("记录不存在");
}

}  // namespace pelor::settings
