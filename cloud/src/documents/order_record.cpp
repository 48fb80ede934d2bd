/*
 * Turns a page's submitted order into an OrderInput of header fields, checked lines and totals.
 * readOrder reads the header, skips lines with neither goods id nor name, and reads each other
 * line through readLine: the unit comes from the goods lookup and the amount from the rule
 * amountRuleOf takes from the theme. It then sums the lines, checkTotals compares each sent header
 * total with those sums, and headerDoc keeps the party snapshot, remarks and fees. Money is held
 * in tenths of a fen and quantities in thousandths of a unit, and a sent amount that disagrees is
 * refused, never corrected.
 */
#include "documents/order_record.h"

#include <algorithm>
#include <cstdlib>

#include "actions/params.h"
#include "catalog/catalog.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"
#include "documents/expression.h"
#include "documents/party_snapshot.h"
#include "documents/server_owned.h"

namespace pelor::documents {
namespace {

using nlohmann::json;

// 10^15 tenths of a fen (a hundred billion yuan) and 10^15 thousandths of a unit.
constexpr int64_t kMaxAmount = 1'000'000'000'000'000;

// Lets absent, null and "" all count as not sent; a string of spaces is not blank.
bool blank(const json& v) { return v.is_null() || (v.is_string() && v.get<std::string>().empty()); }

// A number field scaled by `decimals`; absent, null or "" counts as 0.
int64_t scaled(const json& obj, const char* key, int decimals, const std::string& where = "") {
  auto it = obj.find(key);
  if (it == obj.end() || blank(*it)) return 0;
  auto v = money::fromJson(*it, decimals);
  if (!v) throw err::badParam("参数格式错误: " + where + key);
  return *v;
}

// Unlike scaled, returns nullopt when the key is absent, so callers can skip checking a total the
// page left out while still checking a sent zero.
std::optional<int64_t> sent(const json& obj, const char* key, int decimals) {
  auto it = obj.find(key);
  if (it == obj.end() || blank(*it)) return std::nullopt;
  auto v = money::fromJson(*it, decimals);
  if (!v) throw err::badParam(std::string("参数格式错误: ") + key);
  return v;
}

// A number is kept as its JSON text, so 12 becomes "12". Length is counted in UTF-8 characters,
// not bytes. Keys ending in "remark" and reason_content are checked with the third flag set; other
// keys are checked without it.
std::string text(const json& obj, const char* key, std::size_t max = 200) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return "";
  if (it->is_number()) return it->dump();
  if (!it->is_string()) throw err::badParam(std::string("参数格式错误: ") + key);
  auto value = it->get<std::string>();
  if (!text::validUtf8(value) || text::utf8Length(value) > max)
    throw err::badParam(std::string("参数格式错误: ") + key);
  std::string_view name(key);
  actions::requirePlainText(value, name, name.ends_with("remark") || name == "reason_content");
  return value;
}

// Any nonzero number and any non-empty string count as true, so "0" and "false" are true; null,
// arrays and objects are false.
bool truthy(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v != 0;
  if (v.is_string()) return !v.get<std::string>().empty();
  return false;
}

// n counts every sent line from 1, skipped empty ones included, so "第3行" names the page's own
// third row.
std::string lineError(std::size_t n, const std::string& what) {
  return "第" + std::to_string(n) + "行" + what;
}

// The rest of a line as the page sent it: working keys ("__") dropped at every level, money
// keys rounded to a tenth of a fen so a value read back equals the value saved.
json cleaned(const json& v, const std::string& key = "") {
  if (v.is_object()) {
    json out = json::object();
    for (auto it = v.begin(); it != v.end(); ++it)
      if (it.key().rfind("__", 0) != 0) out[it.key()] = cleaned(it.value(), it.key());
    return out;
  }
  if (v.is_array()) {
    json out = json::array();
    for (const auto& e : v) out.push_back(cleaned(e));
    return out;
  }
  // A number directly inside an array is cleaned with an empty key and never rounded; objects
  // inside arrays still have their keys checked.
  if (v.is_number() && money::isMoneyKey(key)) {
    if (auto stored = money::fenToStored(v)) return money::storedToFen(*stored);
  }
  return v;
}

bool emptyLine(const json& line) {
  return text(line, "goods_id").empty() && text(line, "goods_name").empty();
}

// The line as the page's value functions see it: money in yuan (the page sends fen).
json inYuan(const json& raw) {
  // fenToStored gives tenths of a fen, written with 3 decimals as yuan: 1234 fen becomes 12340
  // tenths, sent as 12.340.
  json out = raw;
  for (auto& [key, value] : out.items())
    if (value.is_number() && money::isMoneyKey(key))
      if (auto tenths = money::fenToStored(value)) value = money::toJson(*tenths, 3);
  return out;
}

// R1 of n ÷ d (d > 0), for products wider than 64 bits.
int64_t roundedQuotient(money::Wide n, money::Wide d) {
  // Rounds half away from zero: n = 5, d = 2 gives (10 + 2) / 4 = 3; n = -7, d = 2 gives -4.
  money::Wide magnitude = ((n < 0 ? -n : n) * 2 + d) / (d * 2);
  return static_cast<int64_t>(n < 0 ? -magnitude : magnitude);
}

// The line's amount in tenths of a fen, made as the document's theme makes it.
int64_t amountOf(const AmountRule& rule, const OrderLine& line, const json& raw, std::size_t n) {
  // Thousandths of a unit × tenths of a fen (thousandths of a yuan): millionths of a yuan.
  auto product = static_cast<money::Wide>(line.cnt) * line.price;
  // In the yard case, product ÷ 9144 leaves fen, and ×10 gives tenths. For example, 1 unit (1000)
  // at 9.144 yuan (9144) gives 9,144,000 ÷ 9144 = 1000 fen, which becomes 10000. The metre case at
  // 10 yuan gives 10,000,000 × 9144 ÷ 10^8 = 914 fen.
  switch (rule.kind) {
    case AmountRule::Kind::Product:
      return lineAmount(line.cnt, line.price);
    case AmountRule::Kind::PerYard:  // quantity × price ÷ 0.9144, to the fen
      return roundedQuotient(product, 9144) * 10;
    case AmountRule::Kind::PerMetre:  // quantity × price × 0.9144, to the fen
      return roundedQuotient(product * 9144, 100'000'000) * 10;
    // The expression sees money in yuan. Its result is read as thousandths of a yuan, and no
    // result refuses the line, naming the expression.
    case AmountRule::Kind::Expression:
      // Thousandths of a yuan are tenths of a fen.
      if (auto value = evaluateExpression(rule.expression, inYuan(raw))) return *value;
      throw err::refused(lineError(n, "金额计算错误：" + rule.expression));
  }
  return lineAmount(line.cnt, line.price);
}

// `sourced`: the line may name the line of the document it was made from.
OrderLine readLine(const json& raw, std::size_t n, const GoodsLookup& goods,
                   const AmountRule& amounts, bool sourced) {
  if (!raw.is_object()) throw err::badParam(lineError(n, "格式错误"));
  OrderLine line;
  auto at = lineError(n, "");
  line.lineId = text(raw, "line_id", 64);
  line.goodsId = text(raw, "goods_id", 64);
  line.skuId = text(raw, "goods_sku_id", 64);
  line.goodsName = text(raw, "goods_name", 200);
  line.unit = text(raw, "goods_unit", 40);
  line.bizType = text(raw, "biz_type", 20);
  if (sourced) line.srcLineId = text(raw, "src_line_id", 64);
  line.gift = raw.contains("gift") && truthy(raw["gift"]);
  line.reverse = raw.contains("reverse") && truthy(raw["reverse"]);
  // Quantities become thousandths (2.5 → 2500), prices tenths of a fen (350 fen → 3500) and rates
  // hundredths.
  line.cnt = scaled(raw, "goods_cnt", 3, at);
  line.price = scaled(raw, "goods_price", 1, at);
  line.oriPrice = scaled(raw, "goods_ori_price", 1, at);
  line.rate = scaled(raw, "goods_rate", 2, at);
  if (line.cnt == 0) throw err::badParam(lineError(n, "数量不能为0"));
  // Bounds far above any real order keep every sum of 500 lines inside 64 bits.
  money::Wide amount = static_cast<money::Wide>(line.cnt) * line.price / 1000;
  if (std::abs(line.cnt) > kMaxAmount || line.price > money::kMaxPrice ||
      line.oriPrice > money::kMaxPrice || amount > kMaxAmount || -amount > kMaxAmount)
    throw err::badParam(lineError(n, "金额或数量超出范围"));
  if (line.price < 0 || line.oriPrice < 0) throw err::badParam(lineError(n, "单价不能为负数"));
  // An empty unit takes the goods' base unit, and the unit named must be one of the goods' units.
  if (!line.goodsId.empty()) {
    auto facts = goods(line.goodsId);
    if (!facts) throw err::refused(lineError(n, "商品不存在"));
    if (line.unit.empty()) line.unit = facts->baseUnit;
    auto unit = std::find_if(facts->units.begin(), facts->units.end(),
                             [&](const auto& u) { return u.first == line.unit; });
    if (unit == facts->units.end()) throw err::refused(lineError(n, "单位不存在：" + line.unit));
    line.unitScale = unit->second;
    line.traceType = facts->traceType;
  }
  // Only a return line (the table keeps its quantity negative) takes goods back.
  if (line.cnt < 0 && !line.reverse) throw err::refused(lineError(n, "数量不能为负数"));
  // For example, cnt 2000 with unitScale 12000 gives baseCnt 24000.
  line.baseCnt = money::mulDiv(line.cnt, line.unitScale, 1000);
  // The amounts are the server's; a sent one must agree to the tenth of a fen.
  line.totalMoney = amountOf(amounts, line, raw, n);
  // A sent total must match the server's amount exactly; if none is sent, nothing is checked.
  if (auto total = sent(raw, "total_money", 1); total && *total != line.totalMoney)
    throw err::refused(lineError(n, "金额与数量、单价不符，请刷新后重试"));
  // The original amount is computed and compared only when one is sent and nonzero. It uses
  // oriPrice, or price when oriPrice is 0.
  if (auto original = sent(raw, "total_ori_money", 1); original && *original != 0) {
    line.totalOriMoney = lineAmount(line.cnt, line.oriPrice ? line.oriPrice : line.price);
    if (*original != line.totalOriMoney)
      throw err::refused(lineError(n, "原价金额与数量、原价不符，请刷新后重试"));
  }
  if (std::abs(line.totalMoney) > kMaxAmount || std::abs(line.totalOriMoney) > kMaxAmount)
    throw err::badParam(lineError(n, "金额或数量超出范围"));
  // The stored copy keeps the page's own keys after cleaning, minus the server-owned line fields.
  auto doc = cleaned(raw);
  dropServerLineFields(doc);
  actions::requirePlainTexts(doc, at);
  line.doc = doc.dump();
  return line;
}

// Expects count, goods and original already summed from the lines. It checks the whole-order
// discount against the goods total (floored at 0) before deriving the rest. For example, goods
// 10000, fee 500 and discount 1000 give a total of 9500. The line discount is original minus
// goods, never below 0.
void checkTotals(const json& data, Totals& t) {
  t.fee = scaled(data, "orders_extend_fee", 1);
  t.ordersDiscount = scaled(data, "orders_discount_money", 1);
  if (std::abs(t.fee) > kMaxAmount || std::abs(t.ordersDiscount) > kMaxAmount)
    throw err::badParam("金额超出范围");
  if (t.ordersDiscount < 0) throw err::badParam("整单优惠不能为负数");
  if (t.ordersDiscount > std::max<int64_t>(t.goods, 0))
    throw err::refused("整单优惠不能大于商品总金额");
  t.discount = std::max<int64_t>(t.original - t.goods, 0);
  t.total = t.goods + t.fee - t.ordersDiscount;
  const std::pair<const char*, int64_t> money[] = {{"goods_original_money", t.original},
                                                   {"goods_discount_money", t.discount},
                                                   {"goods_total_money", t.goods},
                                                   {"orders_total_money", t.total}};
  // Each header total the page sent must equal the server's figure; an absent one passes.
  for (const auto& [key, expected] : money) {
    auto given = sent(data, key, 1);
    if (given && *given != expected) throw err::refused(kTotalsWrong);
  }
  auto count = sent(data, "goods_total_count", 3);
  if (count && *count != t.count) throw err::refused(kTotalsWrong);
}

// The party snapshot is kept only when sent as an object. create_remark is kept only for sales and
// reason_content only for refunds. Fees default to an empty array, and the serialized header may
// not exceed 64 KiB.
json headerDoc(const OrderKind& kind, const json& data) {
  json doc = json::object();
  auto snapshot = data.find(kind.partySnapshot());
  if (snapshot != data.end() && snapshot->is_object())
    doc[kind.partySnapshot()] = partySnapshot(*snapshot);
  doc["remark"] = text(data, "remark", 600);
  doc["orders_remark"] = text(data, "orders_remark", 600);
  if (kind.isSales()) doc["create_remark"] = text(data, "create_remark", 600);
  if (kind.isRefund) doc["reason_content"] = text(data, "reason_content", 600);
  auto fees = data.find("orders_extend_fees");
  doc["orders_extend_fees"] =
      fees != data.end() && fees->is_array() ? cleaned(*fees) : json::array();
  actions::requirePlainTexts(doc["orders_extend_fees"], "orders_extend_fees");
  if (doc.dump().size() > 64 * 1024) throw err::badParam("单据内容过大");
  return doc;
}

}  // namespace

// Thousandths of a unit times tenths of a fen, over 1000, gives tenths of a fen: 2500 × 3500 /
// 1000 = 8750.
int64_t lineAmount(int64_t cnt, int64_t price) { return money::mulDiv(cnt, price, 1000); }

int deliverTypeField(const json& data, const char* key, int fallback) {
  // Built once on the first call; 0 is added so "no delivery" passes the enum check.
  static const auto kinds = [] {
    auto all = catalog::enum_values("DELIVER_TYPES");
    all.insert(0);  // none
    return all;
  }();
  return actions::enumField(data, key, fallback, kinds, "配送方式不存在");
}

// Only the first column named total_money decides. The yard and metre functions ignore valueArgs;
// the expression functions need non-empty valueArgs. Any other case, or no such column, yields the
// default AmountRule.
AmountRule amountRuleOf(const json& themeSet) {
  const json* columns = themeSet.is_object() && themeSet.contains("tableColumns")
                            ? &themeSet["tableColumns"]
                            : nullptr;
  if (!columns || !columns->is_array()) return {};
  for (const auto& c : *columns) {
    if (!c.is_object() || c.value("name", json()) != "total_money") continue;
    auto fn = c.value("valueFunc", json());
    auto args = c.value("valueArgs", json());
    bool hasArgs = args.is_string() && !args.get<std::string>().empty();
    if (fn == "bhTotalMoneyFunc") return {AmountRule::Kind::PerYard, ""};
    if (fn == "bhMiTotalMoneyFunc") return {AmountRule::Kind::PerMetre, ""};
    if ((fn == "comTotalMoneyFunc" || fn == "comExpressionFunc") && hasArgs)
      return {AmountRule::Kind::Expression, args.get<std::string>()};
    return {};
  }
  return {};
}

OrderInput readOrder(const OrderKind& kind, const json& data, const GoodsLookup& goods,
                     const AmountRule& amounts) {
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  OrderInput in;
  // The party id is read from the kind's typed column, store_id or supplier_id.
  in.partyId = text(data, kind.partyColumn(), 64);
  if (in.partyId.empty())
    throw err::badParam(kind.party == Party::Customer ? "请选择客户" : "请选择供应商");
  in.ordersDate = actions::dateField(data, "orders_date", 0);
  in.createMid = text(data, "create_mid", 64);
  in.createMname = text(data, "create_mname", 64);
  if (kind.isSales()) {
    in.deliverType = deliverTypeField(data, "deliver_type", 0);
    in.deliverDate = actions::dateField(data, "deliver_date", 0);
    in.prepareId = text(data, "prepare_id", 64);
  }
  if (kind.isRefund) {
    in.reasonType = actions::enumField(data, "reason_type", 0,
                                       catalog::enum_values("REFUND_REASONS"), "退货原因不存在");
  }
  // Only a sales refund keeps a source order, so only its lines read src_line_id.
  if (kind.type == "sales-refund") in.srcOrdersId = text(data, "src_orders_id", 64);
  in.remark = text(data, "remark", 600);
  // remark falls back to orders_remark when it is empty.
  if (in.remark.empty()) in.remark = text(data, "orders_remark", 600);
  auto lines = data.find("orders_goods");
  if (lines == data.end() || !lines->is_array()) throw err::badParam("请添加商品");
  std::size_t n = 0;
  for (const auto& raw : *lines) {
    ++n;
    if (raw.is_object() && emptyLine(raw)) continue;
    // The 500-line cap counts kept lines, while n counts every sent line.
    if (in.lines.size() >= kMaxLines) throw err::badParam("单据商品最多500行");
    in.lines.push_back(readLine(raw, n, goods, amounts, !in.srcOrdersId.empty()));
  }
  if (in.lines.empty()) throw err::badParam("请添加商品");
  for (const auto& l : in.lines) {
    in.totals.count += l.cnt;
    in.totals.goods += l.totalMoney;
    in.totals.original += l.totalOriMoney;
  }
  checkTotals(data, in.totals);
  in.doc = headerDoc(kind, data);
  return in;
}

}  // namespace pelor::documents
