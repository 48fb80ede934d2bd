/*
 * Writes goods records with their price rows and reads them back in the shape the page uses. A
 * save runs in two steps: draftGoods builds everything the record alone decides, and writeDraft
 * works out the code and sku ids, completes the doc, writes the goods row and replaces its price
 * rows. Sku ids are carried in the doc's "sku_keys" and price row ids are carried by (unit, name),
 * so an edit keeps the ids that stock and document lines point at. readGoods runs one query for
 * price rows, one for stock sums and one for goods rows, then fills in category names from the
 * category tree.
 */
#include "goods/goods_store.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "core/pinyin.h"
#include "core/text.h"
#include "files/file_storage.h"
#include "settings/numbering.h"
#include "store/bulk.h"

namespace pelor::goods {
namespace {

using nlohmann::json;

// Live goods other than `except`, where a code is taken.
settings::InUse liveGoods(const std::string& companyId, const std::string& except) {
  // The `_id <> ?` clause leaves the edited goods out, so a goods never clashes with its own code;
  // for a new goods `except` is the empty string.
  return {"goods", "code", "company_id = ? AND deleted = 0 AND _id <> ?", {companyId, except}};
}

// The first entry is the base unit and gets no "desc"; each later unit is described against the
// base unit's name by unitDesc.
json unitListJson(const std::vector<UnitEntry>& units) {
  json out = json::array();
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Scales are stored in thousandths of the base unit and become plain quantities here, so a
    // stored 12000 is answered as 12.
    json u = {{"unit", units[i].name}, {"scale", money::storedToQty(units[i].scale)}};
    if (i) u["desc"] = unitDesc(units[i], units[0].name);
    out.push_back(std::move(u));
  }
  return out;
}

// One entry per spec attribute, keeping its name, code and list of values in input order.
json specListJson(const std::vector<SpecEntry>& specs) {
  json out = json::array();
  for (const auto& s : specs)
    out.push_back({{"name", s.name}, {"code", s.code}, {"values", s.values}});
  return out;
}

// Sku ids are kept per combination name across edits, so stock records stay attached.
std::map<std::string, std::string> skuIdsFor(const GoodsInput& input, const json& oldDoc,
                                             int64_t now) {
  std::map<std::string, std::string> ids;
  // A new goods, or a doc without "sku_keys", gives an empty object, so every combination counts
  // as fresh.
  auto old = oldDoc.value("sku_keys", json::object());
  std::vector<std::string> fresh;
  for (const auto& name : combinationNames(input.specs)) {
    auto it = old.find(name);
    // An old entry that is not a string is treated as missing and gets a new id.
    if (it != old.end() && it->is_string())
      ids[name] = it->get<std::string>();
    else
      fresh.push_back(name);
  }
  // Fresh ids are drawn in one batch and handed out in combination order. For example, with old
  // keys {red: A} and the combinations red and blue, red keeps A and only blue gets a new id.
  auto drawn = newIds(fresh.size(), now);
  for (std::size_t i = 0; i < fresh.size(); ++i) ids[fresh[i]] = std::move(drawn[i]);
  return ids;
}

std::string searchText(const GoodsInput& input, const std::string& code,
                       const std::string& initials) {
  // The text is name, code, each non-empty barcode of a price row and then the pinyin initials,
  // joined by spaces, and it is lower-cased to match keywordSource.
  std::string out = input.name + " " + code;
  for (const auto& row : input.skus)
    if (!row.code.empty()) out += " " + row.code;
  out += " " + initials;
  return text::lower(out);
}

// The doc's parts that follow from the record alone.
json recordDoc(const GoodsInput& input) {
  // Only input fields go in here; the supplier name, price range, sku keys and stock rows are
  // added later by completeDoc, because those may still change under the write lock.
  return {{"imgs", input.imgs},
          {"cids", input.cids},
          {"cid_names", input.cidNames},
          {"remark", input.remark},
          {"desc", input.desc},
          {"unit_list", unitListJson(input.units)},
          {"unit_desc", unitListDesc(input.units)},
          {"spec", input.spec},
          {"spec_list", specListJson(input.specs)},
          {"brand_name", input.brandName},
          {"producer", input.producer},
          {"weight", input.weight},
          {"volume", input.volume},
          {"warranty", input.warranty},
          {"sales_unit", input.salesUnit},
          {"purchase_unit", input.purchaseUnit},
          {"stock_unit", input.stockUnit},
          {"sku_count", input.skus.size()}};
}

// The parts the store and the member's rights decide: kept prices and stock rows, the
// supplier's name, the sku ids.
void completeDoc(json& doc, const GoodsInput& input,
                 const std::map<std::string, std::string>& skuIds) {
  // Each stock row takes the goods' base unit and the quantity as a number. cost_amount is qty ×
  // cost_price / 1000, with qty in thousandths: 2.5 units (2500) at a cost of 1200 gives 3000.
  json stock = json::array();
  for (const auto& s : input.stock)
    // The amount is the server's own product; the page's figure (in yuan) is never read.
    stock.push_back({{"warehouse_id", s.warehouseId},
                     {"name", s.name},
                     {"unit", input.unit},
                     {"stock_num", money::storedToQty(s.qty)},
                     {"cost_price", s.costPrice},
                     {"cost_amount", money::mulDiv(s.qty, s.costPrice, 1000)}});
  json keys = json::object();
  // The map is copied into a JSON object so the next edit can read it back through skuIdsFor.
  for (const auto& [name, id] : skuIds) keys[name] = id;
  doc["supplier_name"] = input.supplierName;
  doc["price_range_text"] = priceRangeText(input.skus, input.unit);
  doc["sku_keys"] = std::move(keys);
  doc["stock_datas"] = std::move(stock);
}

// Price row ids by (unit, name).
using PriceRowIds = std::map<std::pair<std::string, std::string>, std::string>;

// Removes the price rows of a goods that is edited, answering their ids: rows written again
// keep them, so lines that name a row still find it.
PriceRowIds takePriceRows(store::Connection& conn, const std::string& companyId,
                          const std::string& goodsId) {
  // If two old rows share a (unit, name) pair, the one read last wins.
  PriceRowIds ids;
  for (const auto& r :
       conn.query("SELECT _id, unit, name FROM goods_sku WHERE company_id = ? AND goods_id = ?",
                  {companyId, goodsId}))
    ids[{r.text("unit"), r.text("name")}] = r.text("_id");
  // The old rows are deleted here and written again by writeSkus, which reuses the ids collected
  // above.
  conn.execute("DELETE FROM goods_sku WHERE company_id = ? AND goods_id = ?", {companyId, goodsId});
  return ids;
}

void writeSkus(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
               const GoodsDraft& draft, const std::map<std::string, std::string>& skuIds,
               const PriceRowIds& oldIds, int64_t now) {
  // draft.skuDocs is indexed in step with these rows, so the rows must keep the order they had
  // when the draft was made.
  const auto& skus = draft.input.skus;
  std::vector<std::string> rowIds;
  // Counts the rows that have no old id, so that exactly that many new ids are drawn.
  std::size_t fresh = 0;
  for (const auto& row : skus) {
    auto old = oldIds.find({row.unit, row.name});
    rowIds.push_back(old != oldIds.end() ? old->second : std::string());
    fresh += old == oldIds.end();
  }
  // `next` walks through `drawn` in row order, so the k-th row without an old id takes the k-th
  // new id.
  auto drawn = newIds(fresh, now);
  std::vector<store::Params> rows;
  rows.reserve(skus.size());
  for (std::size_t i = 0, next = 0; i < skus.size(); ++i) {
    const auto& row = skus[i];
    // A row whose name is not a known combination is written with an empty sku_id.
    auto skuId = skuIds.count(row.name) ? skuIds.at(row.name) : std::string();
    auto id = rowIds[i].empty() ? std::move(drawn[next++]) : std::move(rowIds[i]);
    // `seq` stores the row's position; readGoods orders by it to give rows back in input order.
    rows.push_back({std::move(id), companyId, goodsId, skuId, row.name, row.unit, row.scale,
                    row.prices.price, row.prices.marketPrice, row.prices.bidPrice,
                    row.prices.minPrice, row.code, static_cast<int64_t>(i), draft.skuDocs[i]});
  }
  // Column names must follow the order of the values pushed into each row above.
  store::bulk::insertLater(
      conn, "goods_sku",
      {"_id", "company_id", "goods_id", "sku_id", "name", "unit", "scale", "price", "market_price",
       "bid_price", "min_price", "code", "seq", "doc"},
      std::move(rows));
}

// An empty path becomes "" rather than the bare base address.
std::string fileUrl(const std::string& base, const std::string& path) {
  return path.empty() ? "" : base + files::FileStorage::urlPath(path);
}

// Money keys of the doc are stored in tenths of a fen; the page reads fen.
void moneyToFen(json& value) {
  // Walks arrays and objects recursively. Only integer values under money keys are converted, so a
  // value that is already fractional, or a money key holding an object, is left as it is or walked
  // into.
  if (value.is_array()) {
    for (auto& v : value) moneyToFen(v);
  } else if (value.is_object()) {
    for (auto& [key, v] : value.items()) {
      if (v.is_number_integer() && money::isMoneyKey(key))
        v = money::storedToFen(v.get<int64_t>());
      else
        moneyToFen(v);
    }
  }
}

// The price columns of a goods or price row overwrite whatever the doc holds for those keys.
void putPrices(json& out, const store::Row& r) {
  for (const char* key : {"price", "market_price", "bid_price", "min_price"})
    out[key] = money::storedToFen(r.integer(key));
}

void dropUnpermittedStock(json& doc, const company::WarehouseRights& rights) {
  // A member with rights to every warehouse, or a doc without stock rows, is left unchanged.
  if (rights.all || !doc.contains("stock_datas")) return;
  json kept = json::array();
  for (auto& row : doc["stock_datas"])
    if (rights.allows(row.value("warehouse_id", ""))) kept.push_back(std::move(row));
  doc["stock_datas"] = std::move(kept);
}

// Gives n comma-separated markers, for example "?, ?, ?" for 3, and "" for 0.
std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

// Category names follow renames: they are read from the tree, not from the record; only the
// categories the goods name are read.
void addCategoryNames(store::Connection& conn, const std::string& companyId,
                      std::unordered_map<std::string, json>& goods) {
  // A std::set removes duplicates, so each category is queried once however many goods name it.
  std::set<std::string> cids;
  for (const auto& [id, g] : goods)
    for (const auto& cid : g.value("cids", json::array()))
      if (cid.is_string()) cids.insert(cid.get<std::string>());
  std::unordered_map<std::string, std::string> names;
  // With no categories there is no query, which also avoids building an empty IN list.
  if (!cids.empty()) {
    store::Params params{companyId};
    params.insert(params.end(), cids.begin(), cids.end());
    for (const auto& r :
         conn.query("SELECT _id, name FROM goods_category WHERE company_id = ? AND _id IN (" +
                        placeholders(cids.size()) + ")",
                    params))
      names[r.text("_id")] = r.text("name");
  }
  // Names follow the order of the goods' cids; an id with no category row, for example a deleted
  // one, is left out.
  for (auto& [id, g] : goods) {
    json list = json::array();
    for (const auto& cid : g.value("cids", json::array()))
      if (cid.is_string())
        if (auto it = names.find(cid.get<std::string>()); it != names.end())
          list.push_back(it->second);
    g["cid_names"] = std::move(list);
  }
}

}  // namespace

// Answers the id of a live goods holding `code` in the company, or nothing when there is none.
std::optional<std::string> liveGoodsByCode(store::Connection& conn, const std::string& companyId,
                                           const std::string& code) {
  auto row = conn.queryOne(
      "SELECT _id FROM goods WHERE company_id = ? AND code = ? AND deleted = 0", {companyId, code});
  if (!row) return std::nullopt;
  return row->text("_id");
}

// This step does not touch the store, so it can run before the write lock, as GoodsDraft
// describes.
GoodsDraft draftGoods(GoodsInput input) {
  GoodsDraft draft;
  // Pinyin initials go through ICU character by character: made once per save.
  draft.initials = pinyin::initials(input.name);
  draft.doc = recordDoc(input);
  draft.skuDocs.reserve(input.skus.size());
  // Each price row's doc keeps only its option values, image and zsort, serialised at this point
  // and stored as text by writeSkus.
  for (const auto& row : input.skus)
    draft.skuDocs.push_back(
        json{{"skus", row.skus}, {"img", row.img}, {"zsort", row.zsort}}.dump());
  draft.input = std::move(input);
  return draft;
}

// Preconditions: `draft` comes from draftGoods, and input.skus is not empty, since the first row
// supplies the goods row's prices.
Saved writeDraft(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
                 GoodsDraft& draft, int64_t now) {
  const auto& input = draft.input;
  json oldDoc = json::object();
  std::string oldCode;
  // An edit of a goods that is missing, deleted or owned by another company is refused before
  // anything is written.
  if (!goodsId.empty()) {
    auto old = conn.queryOne(
        "SELECT code, doc FROM goods WHERE company_id = ? AND _id = ? AND deleted = 0",
        {companyId, goodsId});
    if (!old) throw err::refused("未找到商品信息");
    oldDoc = actions::docOf(old->text("doc"));
    oldCode = old->text("code");
  }
  auto code = input.code;
  // With no code given, an edit keeps its stored code, and a new goods, or an old one without a
  // code, gets the next "SP" master code, checked against the other live goods. A code that is
  // given is refused when another live goods holds it.
  if (code.empty())
    code = goodsId.empty() || oldCode.empty()
               ? settings::nextMasterCode(conn, companyId, "goods", "SP",
                                          liveGoods(companyId, goodsId))
               : oldCode;
  else if (settings::inUse(conn, liveGoods(companyId, goodsId), code))
    throw err::refused("商品编号已存在：" + code);

  // An edit keeps its id; a new goods gets one from newId at `now`.
  Saved saved{goodsId.empty() ? newId(now) : goodsId, skuIdsFor(input, oldDoc, now)};
  const auto& first = input.skus.front().prices;
  // The doc is completed only now, with the final sku ids, so sku_keys matches what writeSkus
  // stores.
  completeDoc(draft.doc, input, saved.skuIds);
  // The combinations the stock overview unfolds the goods into (one without option attributes).
  auto combinations = static_cast<int64_t>(std::max<std::size_t>(1, saved.skuIds.size()));
  // The order of these values follows the SET list of the UPDATE; the INSERT adds id and company
  // in front and create_time at the end. `cid` is the last of the cids, or empty.
  store::Params values{code,
                       input.name,
                       draft.initials,
                       searchText(input, code, draft.initials),
                       input.cids.empty() ? std::string() : input.cids.back(),
                       input.brandId,
                       input.supplierId,
                       input.state,
                       input.traceType,
                       input.unit,
                       first.price,
                       first.marketPrice,
                       first.bidPrice,
                       first.minPrice,
                       int64_t{input.skuDiffPrice},
                       combinations,
                       draft.doc.dump(),
                       now};
  // A new goods is queued with executeLater, while an edit is updated at once through execute.
  if (goodsId.empty()) {
    values.insert(values.begin(), {saved.id, companyId});
    values.push_back(now);
    conn.executeLater(
        "INSERT INTO goods (_id, company_id, code, name, pinyin, search_text, cid, brand_id, "
        "supplier_id, state, trace_type, unit, price, market_price, bid_price, min_price, "
        "sku_diff_price, sku_count, doc, update_time, create_time) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        values);
  } else {
    values.push_back(companyId);
    values.push_back(goodsId);
    conn.execute(
        "UPDATE goods SET code = ?, name = ?, pinyin = ?, search_text = ?, cid = ?, brand_id = ?, "
        "supplier_id = ?, state = ?, trace_type = ?, unit = ?, price = ?, market_price = ?, "
        "bid_price = ?, min_price = ?, sku_diff_price = ?, sku_count = ?, doc = ?, "
        "update_time = ? "
        "WHERE company_id = ? AND _id = ?",
        values);
  }
  // A new goods has no price rows yet.
  auto oldIds = goodsId.empty() ? PriceRowIds() : takePriceRows(conn, companyId, goodsId);
  // Price rows are written under saved.id, which for a new goods is the id drawn above.
  writeSkus(conn, companyId, saved.id, draft, saved.skuIds, oldIds, now);
  return saved;
}

// Convenience path for callers that have no separate draft step: it drafts and writes in one call.
Saved writeGoods(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
                 GoodsInput input, int64_t now) {
  auto draft = draftGoods(std::move(input));
  return writeDraft(conn, companyId, goodsId, draft, now);
}

// Answers the goods_facts_version row of the company; when the company has none, the query returns
// no row.
store::Statement factsVersionRead(const std::string& companyId) {
  return {"SELECT version FROM goods_facts_version WHERE company_id = ?", {companyId}};
}

std::vector<json> readGoods(store::Connection& conn, const ReadContext& ctx,
                            const std::vector<std::string>& ids) {
  // No ids gives an empty answer without touching the store.
  if (ids.empty()) return {};
  // The same parameters, company then ids, serve the price row query and the goods query; the
  // stock query extends a copy of them.
  store::Params params{ctx.companyId};
  params.insert(params.end(), ids.begin(), ids.end());
  auto in = " IN (" + placeholders(ids.size()) + ")";

  std::unordered_map<std::string, json> skus;
  // Rows arrive ordered by goods and seq, so each goods' list keeps the saved row order.
  for (const auto& r : conn.query(
           "SELECT _id, goods_id, sku_id, name, unit, scale, price, market_price, bid_price, "
           "min_price, code, doc FROM goods_sku WHERE company_id = ? AND goods_id" +
               in + " ORDER BY goods_id, seq",
           params)) {
    auto row = actions::docOf(r.text("doc"));
    // The stored doc supplies skus, img and zsort; the columns then overwrite prices, ids, name,
    // unit, scale and code.
    putPrices(row, r);
    row["_id"] = r.text("_id");
    row["sku_id"] = r.text("sku_id");
    row["name"] = r.text("name");
    row["unit"] = r.text("unit");
    row["scale"] = money::storedToQty(r.integer("scale"));
    row["code"] = r.text("code");
    row["img"] = fileUrl(ctx.fileBase, row.value("img", ""));
    // The map entry is created as null on first use and turned into an array before the first
    // push.
    auto& list = skus[r.text("goods_id")];
    if (list.is_null()) list = json::array();
    list.push_back(std::move(row));
  }

  std::unordered_map<std::string, int64_t> stock;
  store::Params stockParams = params;
  // The rights filter is appended to the WHERE clause, and its parameters come after the ids, in
  // the same order as the SQL markers.
  auto permitted = ctx.rights.filter("warehouse_id");
  std::string stockWhere = permitted.sql;
  stockParams.insert(stockParams.end(), permitted.params.begin(), permitted.params.end());
  // When a warehouse is given, the sum covers only that warehouse, and only within the permitted
  // ones.
  if (!ctx.warehouseId.empty()) {
    stockWhere += " AND warehouse_id = ?";
    stockParams.push_back(ctx.warehouseId);
  }
  // A goods with no stock rows is not returned by this query and is answered with 0 below.
  for (const auto& r : conn.query("SELECT goods_id, SUM(remain_count) AS remain FROM stock "
                                  "WHERE company_id = ? AND goods_id" +
                                      in + stockWhere + " GROUP BY goods_id",
                                  stockParams))
    stock[r.text("goods_id")] = r.integer("remain");

  std::unordered_map<std::string, json> byId;
  // The LEFT JOIN keeps goods whose brand is missing; in that case brand_name stays as the doc has
  // it.
  for (const auto& r :
       conn.query("SELECT g._id, g.code, g.name, g.cid, g.brand_id, g.supplier_id, g.state, "
                  "g.trace_type, g.unit, g.price, g.market_price, g.bid_price, g.min_price, "
                  "g.cost_price, g.sku_diff_price, g.doc, g.create_time, g.update_time, b.name AS "
                  "brand FROM goods g LEFT JOIN goods_brand b ON b.company_id = g.company_id AND "
                  "b._id = g.brand_id WHERE g.company_id = ? AND g._id" +
                      in,
                  params)) {
    auto out = actions::docOf(r.text("doc"));
    // sku_keys are only for writes and are not answered to the page.
    out.erase("sku_keys");
    dropUnpermittedStock(out, ctx.rights);
    // The doc's money values are converted before putPrices, so the column prices set next are not
    // converted twice.
    moneyToFen(out);
    putPrices(out, r);
    auto id = r.text("_id");
    out["_id"] = id;
    out["code"] = r.text("code");
    out["name"] = r.text("name");
    out["cid"] = r.text("cid");
    out["brand_id"] = r.text("brand_id");
    if (!r.isNull("brand")) out["brand_name"] = r.text("brand");
    out["supplier_id"] = r.text("supplier_id");
    out["state"] = r.integer("state");
    out["trace_type"] = r.integer("trace_type");
    out["unit"] = r.text("unit");
    out["cost_price"] = money::storedToFen(r.integer("cost_price"));
    // The stored flag becomes a boolean, true only for 1.
    out["sku_diff_price"] = r.integer("sku_diff_price") == 1;
    out["create_time"] = r.integer("create_time");
    out["update_time"] = r.integer("update_time");
    json imgs = json::array();
    // Each stored image path becomes an address, and the first one is also answered as "img".
    for (const auto& img : out.value("imgs", json::array()))
      imgs.push_back(fileUrl(ctx.fileBase, img.get<std::string>()));
    out["img"] = imgs.empty() ? json("") : imgs[0];
    out["imgs"] = imgs;
    auto rowsOfGoods = skus.find(id);
    // The goods' price rows are moved out of the map; each goods id appears once in this query.
    out["sku_datas"] = rowsOfGoods == skus.end() ? json::array() : std::move(rowsOfGoods->second);
    out["stock_num"] = money::storedToQty(stock.count(id) ? stock[id] : 0);
    byId[id] = std::move(out);
  }
  // Category names are read in one query for all goods together, replacing the cid_names stored in
  // each doc.
  addCategoryNames(conn, ctx.companyId, byId);
  std::vector<json> out;
  // Output follows the order of `ids`; ids with no goods row in the company are skipped.
  for (const auto& id : ids)
    if (auto it = byId.find(id); it != byId.end()) out.push_back(std::move(it->second));
  return out;
}

}  // namespace pelor::goods
