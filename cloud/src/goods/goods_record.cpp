/*
 * Reads a goods record from request JSON into a GoodsInput, refusing the first bad field with a
 * BizError, and builds the display texts derived from it. readGoods works in a fixed order (name
 * and base unit, unit list, options, price rows, opening stock) because each later step checks
 * against what earlier steps stored in the record. The small readers treat an absent or null field
 * as empty and throw on a wrong type. Price and stock rows are matched against the '/'-joined
 * names that joined and combinationNames build from the options.
 */
#include "goods/goods_record.h"

#include <algorithm>
#include <set>

#include "actions/params.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"

namespace pelor::goods {
namespace {

using nlohmann::json;

// Price rows allowed per unit; readSkus counts rows per unit name.
constexpr std::size_t kMaxRowsPerUnit = 100;
// Cap on the product of option value counts, checked in readSpecs; for example 10×10×10 passes and
// 11×10×10 is refused.
constexpr std::size_t kMaxCombinations = 1000;

BizError wrongType(const std::string& key) { return err::badParam("参数格式错误: " + key); }

// A null value counts as missing, so every reader falls back to its default for it.
const json* field(const json& data, const char* key) {
  auto it = data.find(key);
  if (it == data.end() || it->is_null()) return nullptr;
  return &*it;
}

// Trims the value, then checks its UTF-8 and its length in characters, not bytes; absent gives "".
// Only the remark key passes true to requirePlainText.
std::string text(const json& data, const char* key, std::size_t max, const char* tooLong) {
  auto v = field(data, key);
  if (!v) return {};
  if (!v->is_string()) throw wrongType(key);
  auto out = text::trim(v->get<std::string>());
  if (!text::validUtf8(out)) throw wrongType(key);
  if (text::utf8Length(out) > max) throw err::badParam(tooLong);
  actions::requirePlainText(out, key, std::string_view(key) == "remark");
  return out;
}

const json& list(const json& data, const char* key) {
  static const json empty = json::array();
  auto v = field(data, key);
  if (!v) return empty;
  if (!v->is_array()) throw wrongType(key);
  return *v;
}

// Items are checked one by one but not trimmed. The count limit is tested only after every item
// has passed.
std::vector<std::string> texts(const json& data, const char* key, std::size_t maxItems) {
  std::vector<std::string> out;
  for (const auto& v : list(data, key)) {
    if (!v.is_string()) throw wrongType(key);
    actions::requirePlainText(v.get_ref<const std::string&>(), key);
    out.push_back(v.get<std::string>());
  }
  if (out.size() > maxItems) throw err::badParam(std::string("数量过多: ") + key);
  return out;
}

// Takes integers in 0..max only; for example state uses max 1, so only 0 or 1 pass and absent
// gives 1.
int64_t choice(const json& data, const char* key, int64_t fallback, int64_t max) {
  auto v = field(data, key);
  if (!v) return fallback;
  if (!v->is_number_integer() || v->get<int64_t>() < 0 || v->get<int64_t>() > max)
    throw wrongType(key);
  return v->get<int64_t>();
}

// Any nonzero integer counts as true; strings and other types are refused.
bool flag(const json& data, const char* key) {
  auto v = field(data, key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number_integer()) return v->get<int64_t>() != 0;
  throw wrongType(key);
}

// A money field in fen (one decimal kept exactly); empty counts as 0, negatives are refused.
int64_t fen(const json& data, const char* key) {
  auto v = field(data, key);
  if (!v || (v->is_string() && v->get<std::string>().empty())) return 0;
  if (!v->is_number() && !v->is_string()) throw wrongType(key);
  auto stored = money::fenToStored(*v);
  if (!stored) throw wrongType(key);
  if (*stored < 0) throw err::badParam("价格不能为负数");
  if (*stored > money::kMaxPrice) throw err::badParam("价格超出范围");
  return *stored;
}

// A non-negative plain number kept as sent (weight, volume, shelf life).
json measure(const json& data, const char* key) {
  // Unlike fen, a non-empty string is refused here, since only JSON numbers pass.
  auto v = field(data, key);
  if (!v || (v->is_string() && v->get<std::string>().empty())) return 0;
  if (!v->is_number() || v->get<double>() < 0) throw wrongType(key);
  return *v;
}

std::vector<UnitEntry> readUnits(const json& data, const std::string& base) {
  // The base unit always comes first with scale 1000, one base unit in thousandths, whatever the
  // request sends.
  std::vector<UnitEntry> units{{base, 1000}};
  const auto& sent = list(data, "unit_list");
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto& u = sent[i];
    if (!u.is_object()) throw wrongType("unit_list");
    auto name = text(u, "unit", 10, "单位名称最多10个字符");
    // The first sent entry only confirms the base unit's name; its scale is ignored.
    if (i == 0) {
      if (name != base) throw err::badParam("基本单位必须排在第一位");
      continue;
    }
    if (name.empty()) throw err::badParam("请选择辅助单位");
    if (name == base) throw err::badParam("辅助单位不能与基本单位相同");
    auto scaleField = field(u, "scale");
    auto scale = scaleField ? money::qtyToStored(*scaleField) : std::nullopt;
    // Missing or non-text, non-number scales get the "fill in" message; values that fail
    // conversion get the format error.
    if (!scaleField || (!scaleField->is_number() && !scaleField->is_string()))
      throw err::badParam("填写单位换算比值");
    if (!scale) throw wrongType("scale");
    if (*scale <= 0) throw err::badParam("辅助单位换算数量必须大于0");
    // A stored 1000 means one base unit, which would only repeat the base unit; a scale of 12 is
    // kept as 12000.
    if (*scale == 1000) throw err::badParam("辅助单位换算数量不能为1");
    for (const auto& have : units)
      if (have.name == name) throw err::badParam("辅助单位不能重复：" + name);
    units.push_back({name, *scale});
  }
  // Base plus two auxiliaries at most; tested after the loop, so other faults in the list are
  // reported first.
  if (units.size() > 3) throw err::badParam("最多允许两个辅助单位");
  return units;
}

std::vector<SpecEntry> readSpecs(const json& data) {
  std::vector<SpecEntry> specs;
  std::set<std::string> names;
  for (const auto& s : list(data, "spec_list")) {
    if (!s.is_object()) throw wrongType("spec_list");
    SpecEntry spec{
        text(s, "name", 20, "规格名称最多20个字符"), text(s, "code", 64, "规格编码过长"), {}};
    if (spec.name.empty()) throw err::badParam("规格名称不能为空");
    if (!names.insert(spec.name).second) throw err::badParam("规格名称重复：" + spec.name);
    std::set<std::string> seen;
    for (auto value : texts(s, "values", 100)) {
      // Values are trimmed here because texts leaves them as sent; duplicates are dropped silently
      // rather than refused.
      value = text::trim(value);
      if (value.empty() || text::utf8Length(value) > 30) throw err::badParam("属性值长度不正确");
      // '/' separates values in combination names, so a value holding it would make names
      // ambiguous.
      if (value.find('/') != std::string::npos) throw err::badParam("属性值不能含有 /");
      if (seen.insert(value).second) spec.values.push_back(value);
    }
    if (spec.values.empty()) throw err::badParam("每个规格下最少需要一个属性值");
    specs.push_back(std::move(spec));
  }
  if (specs.size() > 3) throw err::badParam("最多允许三个规格属性");
  // Every combination keeps its own stock key, so their number is bounded.
  std::size_t combinations = 1;
  // At most three options of at most 100 values reach this product, so it cannot overflow.
  for (const auto& spec : specs) combinations *= spec.values.size();
  if (combinations > kMaxCombinations) throw err::badParam("规格组合最多1000个，请减少规格值");
  return specs;
}

const UnitEntry& unitNamed(const std::vector<UnitEntry>& units, const std::string& name) {
  for (const auto& u : units)
    if (u.name == name) return u;
  throw err::badParam("单位不存在：" + name);
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// Builds one price row. Its scale always comes from the unit list, not the request, so an unknown
// unit is refused here.
SkuRow readSku(const json& r, const GoodsInput& g, bool perCombination,
               const PictureCheck& picture) {
  if (!r.is_object()) throw wrongType("sku_datas");
  SkuRow row;
  row.unit = text(r, "unit", 10, "单位名称最多10个字符");
  if (row.unit.empty()) row.unit = g.unit;
  row.scale = unitNamed(g.units, row.unit).scale;
  row.prices = {fen(r, "price"), fen(r, "market_price"), fen(r, "bid_price"), fen(r, "min_price")};
  row.code = text(r, "code", 64, "条码最多64个字符");
  auto img = text(r, "img", 1024, "图片地址过长");
  if (!img.empty()) row.img = picture(img);
  row.zsort = choice(r, "zsort", 0, 1'000'000);
  // Without per-combination pricing the row keeps an empty name and no values, making it the plain
  // row of its unit.
  if (!perCombination) return row;
  for (const auto& v : list(r, "skus")) {
    if (!v.is_string()) throw wrongType("skus");
    row.skus.push_back(text::trim(v.get<std::string>()));
  }
  if (row.skus.size() != g.specs.size()) throw err::badParam("单品规格不完整");
  // Each value must belong to the option at the same position, so {"红","L"} needs 红 in the first
  // option and L in the second.
  for (std::size_t i = 0; i < row.skus.size(); ++i) {
    const auto& values = g.specs[i].values;
    if (std::find(values.begin(), values.end(), row.skus[i]) == values.end())
      throw err::badParam("规格值不存在：" + row.skus[i]);
  }
  row.name = joined(row.skus);
  return row;
}

void readSkus(const json& data, GoodsInput& g, const PictureCheck& picture) {
  // readGoods already clears skuDiffPrice when there are no options; the second test repeats that
  // rule.
  bool perCombination = g.skuDiffPrice && !g.specs.empty();
  for (const auto& r : list(data, "sku_datas"))
    g.skus.push_back(readSku(r, g, perCombination, picture));
  // Top-level prices are used only here; once rows are sent they are ignored.
  if (g.skus.empty()) {
    // A record sent without price rows keeps its own four prices as the one base row.
    SkuRow row;
    row.unit = g.unit;
    row.prices = {fen(data, "price"), fen(data, "market_price"), fen(data, "bid_price"),
                  fen(data, "min_price")};
    g.skus.push_back(row);
  }
  std::set<std::pair<std::string, std::string>> seen;
  std::map<std::string, std::size_t> perUnit;
  for (const auto& row : g.skus) {
    // A unit may carry several rows only under different combination names.
    if (!seen.insert({row.unit, row.name}).second)
      throw err::badParam("单品组合重复：" + (row.name.empty() ? row.unit : row.name));
    if (++perUnit[row.unit] > kMaxRowsPerUnit)
      throw err::badParam("商品单位价格条目最多允许100条，请适当移除");
  }
  // Every record needs at least one row in its base unit.
  if (!perUnit.count(g.unit)) throw err::badParam("缺少基本单位的价格");
}

void readStock(const json& data, GoodsInput& g) {
  // Stock rows name a combination exactly as combinationNames spells it, so readSpecs must have
  // run first.
  auto combos = combinationNames(g.specs);
  for (const auto& r : list(data, "stock_datas")) {
    if (!r.is_object()) throw wrongType("stock_datas");
    StockInit row;
    row.warehouseId = text(r, "warehouse_id", 64, "参数格式错误: warehouse_id");
    if (row.warehouseId.empty()) throw err::badParam("请选择仓库");
    // Without options the name is forced to "", so one row per warehouse is allowed.
    row.name = g.specs.empty() ? "" : text(r, "name", 200, "参数格式错误: name");
    if (!g.specs.empty() && std::find(combos.begin(), combos.end(), row.name) == combos.end())
      throw err::badParam("规格不存在：" + row.name);
    auto qty = field(r, "stock_num");
    // Absent or empty quantity stays 0.
    if (qty && !(qty->is_string() && qty->get<std::string>().empty())) {
      auto stored = money::qtyToStored(*qty);
      if (!stored || (!qty->is_number() && !qty->is_string())) throw wrongType("stock_num");
      if (*stored < 0) throw err::badParam("期初库存量不能为负数");
      row.qty = *stored;
    }
    row.costPrice = fen(r, "cost_price");
    // Each warehouse and combination pair may be booked only once; the message falls back to the
    // goods name for plain rows.
    for (const auto& have : g.stock)
      if (have.warehouseId == row.warehouseId && have.name == row.name)
        throw err::badParam("期初库存重复：" + (row.name.empty() ? g.name : row.name));
    g.stock.push_back(row);
  }
}

}  // namespace

std::string yuanText(int64_t tenths) {
  // tenths of a fen → yuan with up to three decimals, trailing zeros dropped
  auto j = money::toJson(tenths, 3);
  if (j.is_number_integer()) return std::to_string(j.get<int64_t>());
  // Adding 1000 keeps the leading zeros of the fraction: 5 tenths gives "1005", then "005", so the
  // text is "0.005"; 12340 gives "340", trimmed to "34", so "12.34".
  std::string s = std::to_string(std::llabs(tenths) % 1000 + 1000).substr(1);
  while (!s.empty() && s.back() == '0') s.pop_back();
  return (tenths < 0 ? "-" : "") + std::to_string(std::llabs(tenths) / 1000) + "." + s;
}

std::string unitDesc(const UnitEntry& unit, const std::string& baseUnit) {
  auto scale = money::toJson(unit.scale, 3);
  return "(=" + scale.dump() + baseUnit + ")";
}

// The base unit is printed bare and each auxiliary is followed by its equivalent in base units,
// joined by " / ".
std::string unitListDesc(const std::vector<UnitEntry>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (i) out += " / ";
    out += units[i].name;
    if (i) out += unitDesc(units[i], units[0].name);
  }
  return out;
}

std::string priceRangeText(const std::vector<SkuRow>& skus, const std::string& baseUnit) {
  std::vector<int64_t> prices;
  for (const auto& row : skus)
    if (row.unit == baseUnit) prices.push_back(row.prices.price);
  // Only base-unit rows count; with one or none there is no range, and equal extremes print one
  // figure.
  if (prices.size() < 2) return "";
  auto [lo, hi] = std::minmax_element(prices.begin(), prices.end());
  return *lo == *hi ? yuanText(*lo) : yuanText(*lo) + "~" + yuanText(*hi);
}

std::vector<std::string> combinationNames(const std::vector<SpecEntry>& specs) {
  if (specs.empty()) return {};
  // Starting from one empty prefix keeps the first option's values free of a leading '/'. For
  // options {红,蓝} and {S,L} the result is 红/S, 红/L, 蓝/S, 蓝/L.
  std::vector<std::string> out{""};
  for (const auto& spec : specs) {
    std::vector<std::string> next;
    for (const auto& prefix : out)
      for (const auto& value : spec.values)
        next.push_back(prefix.empty() ? value : prefix + "/" + value);
    out = std::move(next);
  }
  return out;
}

GoodsInput readGoods(const json& data, const PictureCheck& picture) {
  if (!data.is_object()) throw wrongType("data");
  GoodsInput g;
  g.name = text(data, "name", 100, "商品名称最多100个字符");
  if (g.name.empty()) throw err::badParam("请填写商品名称");
  g.code = text(data, "code", 64, "商品编号最多64个字符");
  g.unit = text(data, "unit", 10, "单位名称最多10个字符");
  if (g.unit.empty()) throw err::badParam("请选择商品单位");
  // The sales, purchase and stock units below must name an entry of this list, so it is read
  // first.
  g.units = readUnits(data, g.unit);
  for (auto [key, target] :
       {std::pair{"sales_unit", &g.salesUnit}, std::pair{"purchase_unit", &g.purchaseUnit},
        std::pair{"stock_unit", &g.stockUnit}}) {
    *target = text(data, key, 10, "单位名称最多10个字符");
    // unitNamed is called only for its refusal of a unit not in the list.
    if (!target->empty()) unitNamed(g.units, *target);
  }
  g.specs = readSpecs(data);
  // Free-text spec is kept only when no options are sent.
  g.spec = g.specs.empty() ? text(data, "spec", 100, "规格最多100个字符") : "";
  g.skuDiffPrice = flag(data, "sku_diff_price") && !g.specs.empty();
  g.remark = text(data, "remark", 300, "备注最多300个字符");
  g.desc = text(data, "desc", 600, "描述最多600个字符");
  g.brandId = text(data, "brand_id", 64, "参数格式错误: brand_id");
  g.brandName = text(data, "brand_name", 50, "品牌名称过长");
  g.supplierId = text(data, "supplier_id", 64, "参数格式错误: supplier_id");
  g.supplierName = text(data, "supplier_name", 50, "供应商名称过长");
  g.producer = text(data, "producer", 100, "生产商最多100个字符");
  g.cids = texts(data, "cids", 10);
  g.cidNames = texts(data, "cid_names", 10);
  for (const auto& img : texts(data, "imgs", 3)) g.imgs.push_back(picture(img));
  g.state = choice(data, "state", 1, 1);
  g.traceType = choice(data, "trace_type", 0, 3);
  g.weight = measure(data, "weight");
  g.volume = measure(data, "volume");
  g.warranty = measure(data, "warranty");
  // Price rows and stock come last because they check against units, options and name read above.
  readSkus(data, g, picture);
  readStock(data, g);
  return g;
}

}  // namespace pelor::goods
