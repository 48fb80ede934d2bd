#pragma once
// Server-issued codes and document numbers. Counters only grow and live in the caller's
// transaction, so a rolled-back save issues nothing and a number is never reused. Each
// document kind numbers by its company's rule: prefix + creation time in the rule's format +
// a sequence padded to the rule's width.
#include <cstdint>
#include <string>
#include <vector>

#include "store/database.h"

namespace pelor::settings {

// The counters master codes of a kind ("goods") and numbers of a document kind ("sales") are
// issued from. Actions name those they may bump when they are registered, so that saves which
// issue from the same counter queue instead of colliding (actions::ActionTable::add).
std::string masterCodeCounter(const std::string& kind);
std::string ordersNoCounter(const std::string& ordersType);

// Where an issued code already stands: the rows of `table` whose `column` holds it and that
// match `where` (our own text, its `?` bound to `params`), e.g. live goods of the company.
struct InUse {
  std::string table, column, where;
  store::Params params;
};

// Whether `code` stands where `where` says.
bool inUse(store::Connection& conn, const InUse& where, const std::string& code);

// The next master code of a kind: prefix + 6 digits ("SP000001"), skipping codes in use.
std::string nextMasterCode(store::Connection& conn, const std::string& companyId,
                           const std::string& kind, const std::string& prefix, const InUse& inUse);

// The next document number of `ordersType` by the company's rule ("XS20261213001"); without
// a stored rule, `prefix` + "YYYYMMDD" + 3 digits. With `inUse`, numbers in use are skipped (a
// rule edited back to an older format may meet numbers already issued).
std::string nextOrdersNo(store::Connection& conn, const std::string& companyId,
                         const std::string& ordersType, const std::string& prefix, int64_t nowMs,
                         const InUse* inUse = nullptr);
// Sends the rule's read nextOrdersNo makes with the transaction's next statements (see
// store::Connection::readAhead).
void readOrdersNoAhead(store::Connection& conn, const std::string& companyId,
                       const std::string& ordersType);
// What nextOrdersNo runs first, by the rule as `conn` reads it now: the read of the rule and the
// first bump of its counter, for a write transaction that will number to send ahead (see
// store::Connection::runAhead).
std::vector<store::Expected> ordersNoAhead(store::Connection& conn, const std::string& companyId,
                                           const std::string& ordersType, const std::string& prefix,
                                           int64_t nowMs, const InUse* inUse = nullptr);

// "YYYYMMDD" of a moment in the company time zone (China Standard Time, no daylight saving).
std::string companyDay(int64_t nowMs);
// A moment formatted by a rule made of the tokens YYYY MM DD HH mm, in company time.
std::string formatByRule(int64_t nowMs, const std::string& rule);

struct BillNoRule {
  std::string id, ordersType, name, prefix, rule;
  int64_t setNum = 3, initSeqNo = 1;
};
// One rule per document kind, added where missing (registration, older companies).
void seedNumberingRules(store::Connection& conn, const std::string& companyId, int64_t nowMs);
std::vector<BillNoRule> numberingRules(store::Connection& conn, const std::string& companyId);
// The sequence last issued under the rule's current key (0 when none yet).
int64_t currentSequence(store::Connection& conn, const std::string& companyId,
                        const BillNoRule& rule, int64_t nowMs);
// Checks and stores a rule's editable fields; refuses (BizError) a bad one.
void saveNumberingRule(store::Connection& conn, const std::string& companyId,
                       const BillNoRule& rule, int64_t nowMs);
// "{XS}{YYYYMMDD}{###}".
std::string ruleDesc(const BillNoRule& rule);

}  // namespace pelor::settings
