#pragma once
// Balances of customers and suppliers (the `account` block of their records), summed from the
// ledgers when read so no counter can drift from the documents behind it.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "store/database.h"

namespace pelor::parties {

enum class PartyType { Customer, Supplier };

// Money in tenths of a fen, points as whole points.
struct Figures {
  int64_t initialArrears = 0;  // opening debt
  int64_t currentArrears = 0;  // open amounts of approved documents since
  int64_t stored = 0;          // advances not yet charged off
  int64_t gift = 0;
  int64_t points = 0;
  int64_t totalOpend = 0;     // approved trade documents' totals
  int64_t totalSettled = 0;   // settled on them
  int64_t totalRecharge = 0;  // advances received or paid
  bool isZero() const;
};

// One ledger's contribution to the figures of the given parties (at most a few hundred ids).
using BalanceSource = void (*)(store::Connection& conn, const std::string& companyId,
                               PartyType type, const std::vector<std::string>& ids,
                               std::map<std::string, Figures>& out);
// The ledgers that add to a party's figures after its opening debt. They are kept by areas above
// this one (the trade documents' open amounts, finance's advances), so app/ hands them in when it
// registers the actions (app/tables.h).
using BalanceSources = std::vector<BalanceSource>;

// Figures of every id (zero for unknown ids): the opening debt and every ledger's part.
std::map<std::string, Figures> figuresOf(store::Connection& conn, const std::string& companyId,
                                         PartyType type, const std::vector<std::string>& ids,
                                         const BalanceSources& ledgers);

// The `BizAccount` answer: fen on the wire, with the derived totals.
nlohmann::json accountJson(const Figures& f);

}  // namespace pelor::parties
