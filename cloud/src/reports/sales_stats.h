#pragma once
// The statistics engine: sums of counted sales orders and refunds (reports/sales_facts.h) over
// a period, narrowed to a customer, a member, a set of goods or the caller's own documents, and
// grouped one way. Whole months of goods figures come from the month totals, the rest from the
// day totals or the facts, so a long period costs about as much as a short one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "reports/company_days.h"
#include "store/database.h"

namespace pelor::reports {

// Which documents count.
struct Scope {
  DayRange days;
  std::optional<std::string> storeId;
  std::optional<std::string> memberKey;
  // Only these goods ("" = lines without goods).
  std::optional<std::unordered_set<std::string>> goodsIds;
  // Only documents this member made or sells for (member id, user id).
  std::optional<std::pair<std::string, std::string>> own;
};

// Per document side: [0] sales orders, [1] refunds. Money in tenths of a fen, quantities in
// thousandths of a base unit; `qty`, `cost` and `freeCost` are net (sales − refunds).
struct OrderFigures {
  int64_t amount[2] = {}, count[2] = {}, goodsMoney[2] = {}, discount[2] = {}, fee[2] = {};
  int64_t qty = 0, cost = 0, freeCost = 0;
};

// From the goods lines: what was sold and returned; `cost` and `freeCost` net.
struct GoodsFigures {
  int64_t salesAmount = 0, salesQty = 0, refundAmount = 0, refundQty = 0, cost = 0, freeCost = 0;
  bool empty() const {
    return salesAmount == 0 && salesQty == 0 && refundAmount == 0 && refundQty == 0 && cost == 0 &&
           freeCost == 0;
  }
  GoodsFigures& operator+=(const GoodsFigures& o) {
    salesAmount += o.salesAmount;
    salesQty += o.salesQty;
    refundAmount += o.refundAmount;
    refundQty += o.refundQty;
    cost += o.cost;
    freeCost += o.freeCost;
    return *this;
  }
};

enum class GroupBy { All, Store, Member, Goods, Day };

// Figures by a text key, found by a view of the key: rows read add up without a copy of it.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept {
    return std::hash<std::string_view>{}(key);
  }
};
template <typename Figures>
using ByKey = std::unordered_map<std::string, Figures, KeyHash, std::equal_to<>>;

// Keyed by store id, member key, goods id or day text ("YYYY-MM-DD"); All answers one entry
// under "". Every key has at least one counted document.
ByKey<OrderFigures> orderFigures(store::Connection& conn, const std::string& companyId,
                                 const Scope& scope, GroupBy by);
// Member is not a grouping of goods figures. Keys whose figures are all zero are left out.
ByKey<GoodsFigures> goodsFigures(store::Connection& conn, const std::string& companyId,
                                 const Scope& scope, GroupBy by);

}  // namespace pelor::reports
