#pragma once
// A trade document as the server works with it: the page's JSON read through a whitelist into
// typed values (money in tenths of a fen, quantities in thousandths), every line and header
// amount recomputed and the sent totals checked against them exactly.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "documents/order_kind.h"

namespace pelor::documents {

inline constexpr std::size_t kMaxLines = 500;
inline constexpr const char* kTotalsWrong = "单据金额合计有误，请刷新后重试";

struct OrderLine {
  std::string lineId;  // as sent; the store keeps it only when it belongs to the document
  std::string goodsId, skuId, goodsName, unit;
  int64_t unitScale = 1000;                   // base units per line unit, thousandths
  int64_t cnt = 0;                            // line units, thousandths
  int64_t baseCnt = 0;                        // base units, thousandths
  int64_t price = 0, oriPrice = 0, rate = 0;  // tenths of a fen; rate in hundredths
  int64_t totalMoney = 0, totalOriMoney = 0;
  bool gift = false, reverse = false;
  int64_t traceType = 0;
  std::string bizType;
  std::string srcLineId;  // a refund made from a sale: the sale's line it takes back
  // Every other key the page sent, money keys normalised, as the stored JSON text: written out
  // where the line is read, before the save's write lock.
  std::string doc;
};

struct Totals {
  int64_t count = 0;  // thousandths
  int64_t original = 0, discount = 0, goods = 0, fee = 0, ordersDiscount = 0, total = 0;
};

struct OrderInput {
  int64_t ordersDate = 0;  // 0 when the page sent none: the save dates it
  std::string partyId;
  std::string createMid, createMname;  // taken only from admins
  std::string prepareId;               // sales: the advance order it was made from
  std::string srcOrdersId;             // sales refunds: the sale it was made from
  int64_t deliverType = 0, deliverDate = 0, reasonType = 0;
  std::string remark;
  Totals totals;
  std::vector<OrderLine> lines;
  nlohmann::json doc;  // whitelisted header fields kept verbatim (snapshot, remarks, fees)
};

// What the reader needs to know of a goods record.
struct GoodsFacts {
  std::string baseUnit;
  std::vector<std::pair<std::string, int64_t>> units;  // name → scale (thousandths)
  int64_t traceType = 0;
};
using GoodsLookup = std::function<std::optional<GoodsFacts>(const std::string& goodsId)>;

// How a line's amount is made: quantity × unit price, unless the document's column theme gives
// its amount column one of the page's value functions (an expression over the line, or the
// cloth trade's yard and metre conversions). The server makes it the same way and refuses a
// sent amount that differs.
struct AmountRule {
  enum class Kind { Product, Expression, PerYard, PerMetre };
  Kind kind = Kind::Product;
  std::string expression;
  bool operator==(const AmountRule&) const = default;
};
// The rule of a stored column theme ({tableColumns: [...]}); quantity × price when it names
// none (or is no theme at all).
AmountRule amountRuleOf(const nlohmann::json& themeSet);

// Reads, recomputes and checks; refuses (BizError) on the first fault. Depends on nothing but
// its arguments, so it may run before the save's write transaction.
OrderInput readOrder(const OrderKind& kind, const nlohmann::json& data, const GoodsLookup& goods,
                     const AmountRule& amounts = {});

// Line amount: R1(quantity × unit price) in tenths of a fen.
int64_t lineAmount(int64_t cnt, int64_t price);
// The delivery kind at `key`: `fallback` when absent, 0 (none) or one of the delivery kinds;
// refuses any other value.
int deliverTypeField(const nlohmann::json& data, const char* key, int fallback);

}  // namespace pelor::documents
