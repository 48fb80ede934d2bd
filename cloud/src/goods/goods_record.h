#pragma once
// The goods record as the server works with it: typed values read from the page's JSON
// through a whitelist, checked before anything is written.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pelor::goods {

struct UnitEntry {
  std::string name;
  int64_t scale = 1000;  // base units in one of this unit, thousandths
};

struct SpecEntry {
  std::string name;
  std::string code;
  std::vector<std::string> values;
};

struct Prices {
  int64_t price = 0, marketPrice = 0, bidPrice = 0, minPrice = 0;  // tenths of a fen
};

struct SkuRow {
  std::string name;  // the combination's values joined by "/", "" for the plain row
  std::vector<std::string> skus;
  std::string unit;
  int64_t scale = 1000;
  Prices prices;
  std::string img;
  std::string code;  // barcode
  int64_t zsort = 0;
};

struct StockInit {
  std::string warehouseId;
  std::string name;       // combination name, "" without options
  int64_t qty = 0;        // base units, thousandths
  int64_t costPrice = 0;  // per base unit, tenths of a fen
};

struct GoodsInput {
  std::string name, code, unit, spec, remark, desc;
  std::string brandId, brandName, supplierId, supplierName, producer;
  std::string salesUnit, purchaseUnit, stockUnit;
  std::vector<std::string> imgs;  // storage paths
  std::vector<std::string> cids, cidNames;
  int64_t state = 1, traceType = 0;
  nlohmann::json weight = 0, volume = 0, warranty = 0;
  std::vector<UnitEntry> units;  // base first
  std::vector<SpecEntry> specs;
  bool skuDiffPrice = false;
  std::vector<SkuRow> skus;
  std::vector<StockInit> stock;
};

// Turns a picture address into this server's storage path of the company, or refuses it.
using PictureCheck = std::function<std::string(const std::string& address)>;

// Reads and checks a goods record; refuses (BizError) on the first fault. Fields outside the
// whitelist are ignored; server-kept fields (ids, cost, computed texts) are never read.
GoodsInput readGoods(const nlohmann::json& data, const PictureCheck& picture);

// "(=12瓶)"-style text of an auxiliary unit and the "瓶 / 箱(=12瓶)" text of the whole list.
std::string unitDesc(const UnitEntry& unit, const std::string& baseUnit);
std::string unitListDesc(const std::vector<UnitEntry>& units);
// Lowest~highest wholesale price of the base-unit rows in yuan; "" with fewer than two.
std::string priceRangeText(const std::vector<SkuRow>& skus, const std::string& baseUnit);
// Every combination name of the options, first option slowest.
std::vector<std::string> combinationNames(const std::vector<SpecEntry>& specs);
std::string yuanText(int64_t tenthsOfFen);

}  // namespace pelor::goods
