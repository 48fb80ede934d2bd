/*
 * Works out party balances at read time. figuresOf first seeds a zero entry for each asked id. It
 * then adds the opening debt kept on the store or supplier row, and lets each BalanceSource add
 * its ledger's part into the same map in turn. accountJson turns one Figures into the wire block,
 * converting money with storedToFen and deriving the combined balances.
 */
#include "parties/party_balances.h"

#include "core/money.h"

namespace pelor::parties {
namespace {

// Builds n comma-separated placeholders for an IN list; n = 3 gives "?, ?, ?".
std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

// The opening debt typed on the party itself.
void openingDebt(store::Connection& conn, const std::string& companyId, PartyType type,
                 const std::vector<std::string>& ids, std::map<std::string, Figures>& out) {
  store::Params params{companyId};
  // Company id binds first, then one parameter per id, in the same order as the placeholders.
  params.insert(params.end(), ids.begin(), ids.end());
  // The table name is chosen from two literals, never from input.
  const std::string table = type == PartyType::Customer ? "store" : "supplier";
  for (const auto& r :
       conn.query("SELECT _id, initial_arrears FROM " + table +
                      " WHERE company_id = ? AND _id IN (" + placeholders(ids.size()) + ")",
                  params))
    out[r.text("_id")].initialArrears += r.integer("initial_arrears");
}

}  // namespace

bool Figures::isZero() const {
  return initialArrears == 0 && currentArrears == 0 && stored == 0 && gift == 0 && points == 0;
}

std::map<std::string, Figures> figuresOf(store::Connection& conn, const std::string& companyId,
                                         PartyType type, const std::vector<std::string>& ids,
                                         const BalanceSources& ledgers) {
  std::map<std::string, Figures> out;
  // Every asked id gets an entry before any query, so ids with no row or no ledger entries answer
  // zeros.
  for (const auto& id : ids) out[id];
  // An empty list returns before querying, since an empty IN () list is not valid SQL.
  if (ids.empty()) return out;
  openingDebt(conn, companyId, type, ids, out);
  for (auto ledger : ledgers) ledger(conn, companyId, type, ids, out);
  return out;
}

nlohmann::json accountJson(const Figures& f) {
  using money::storedToFen;
  // Set key by key: a braced list would copy every value once more.
  nlohmann::json out;
  out["initial_arrears"] = storedToFen(f.initialArrears);
  out["current_arrears"] = storedToFen(f.currentArrears);
  // The derived totals are sums before conversion: opening debt 100 and current debt 50 give
  // arrears_balance from 150. Likewise available_balance is stored plus gift.
  out["arrears_balance"] = storedToFen(f.initialArrears + f.currentArrears);
  out["stored_balance"] = storedToFen(f.stored);
  out["gift_balance"] = storedToFen(f.gift);
  out["available_balance"] = storedToFen(f.stored + f.gift);
  // Points are whole points and pass through without conversion.
  out["points_balance"] = f.points;
  out["total_opend"] = storedToFen(f.totalOpend);
  out["total_settled"] = storedToFen(f.totalSettled);
  out["total_recharge"] = storedToFen(f.totalRecharge);
  return out;
}

}  // namespace pelor::parties
