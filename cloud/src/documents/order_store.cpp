#include "documents/order_store.h"

#include <algorithm>
#include <unordered_set>

#include "actions/records.h"
#include "core/ids.h"
#include "core/json_text.h"
#include "core/money.h"
#include "delivery/sale_delivery.h"
#include "documents/order_prices.h"
#include "documents/refund_source.h"
#include "documents/server_owned.h"
#include "finance/settle_engine.h"
#include "settings/numbering.h"
#include "store/bulk.h"

namespace pelor::documents {
namespace {

using nlohmann::json;

// Lines go in a few statements of many rows each, sent with the transaction's next round trip. A
// line keeps its id only when `keepIds` (an edit that checked the ids are this document's). The
// lines' texts are moved into the statement: this runs under the write lock.
void insertLines(store::Connection& conn, const OrderKind& kind, const std::string& companyId,
                 const std::string& ordersId, std::vector<OrderLine> lines, bool keepIds,
                 int64_t nowMs) {
  static const store::sql::Names columns = {
      "line_id",     "company_id",      "orders_type", "orders_id",       "seq",
      "goods_id",    "goods_sku_id",    "goods_name",  "goods_unit",      "unit_scale",
      "goods_cnt",   "base_cnt",        "goods_price", "goods_ori_price", "goods_rate",
      "total_money", "total_ori_money", "gift",        "reverse",         "biz_type",
      "trace_type",  "src_line_id",     "doc"};
  auto fresh = newIds(lines.size(), nowMs);
  std::vector<store::Params> rows;
  rows.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto& l = lines[i];
    rows.push_back({keepIds && !l.lineId.empty() ? std::move(l.lineId) : std::move(fresh[i]),
                    companyId,
                    kind.type,
                    ordersId,
                    static_cast<int64_t>(i),
                    std::move(l.goodsId),
                    std::move(l.skuId),
                    std::move(l.goodsName),
                    std::move(l.unit),
                    l.unitScale,
                    l.cnt,
                    l.baseCnt,
                    l.price,
                    l.oriPrice,
                    l.rate,
                    l.totalMoney,
                    l.totalOriMoney,
                    int64_t{l.gift},
                    int64_t{l.reverse},
                    std::move(l.bizType),
                    l.traceType,
                    std::move(l.srcLineId),
                    std::move(l.doc)});
  }
  store::bulk::insertLater(conn, "orders_goods", columns, std::move(rows));
}

bool hasTrace(const OrderInput& in) {
  for (const auto& l : in.lines)
    if (l.traceType != 0) return true;
  return false;
}

// The typed header values shared by insert and replace, in column order.
const char* const kHeaderColumns =
    "orders_date, store_id, supplier_id, party_name, create_mid, create_mname, deliver_type, "
    "deliver_date, reason_type, prepare_id, has_trace, remark, goods_total_count, "
    "goods_original_money, "
    "goods_discount_money, goods_total_money, orders_extend_fee, orders_discount_money, "
    "orders_total_money, src_orders_id, doc, update_time";

// The party snapshot is stored with the party's own id and name.
store::Params headerValues(const OrderKind& kind, OrderInput& in, const std::string& partyName,
                           const Maker& maker, int64_t nowMs) {
  ownSnapshot(in.doc[kind.partySnapshot()], in.partyId, partyName);
  bool customer = kind.party == Party::Customer;
  return {in.ordersDate,
          customer ? in.partyId : std::string(),
          customer ? std::string() : in.partyId,
          partyName,
          maker.mid,
          maker.mname,
          in.deliverType,
          in.deliverDate,
          in.reasonType,
          in.prepareId,
          int64_t{hasTrace(in)},
          in.remark,
          in.totals.count,
          in.totals.original,
          in.totals.discount,
          in.totals.goods,
          in.totals.fee,
          in.totals.ordersDiscount,
          in.totals.total,
          in.srcOrdersId,
          in.doc.dump(),
          nowMs};
}

// Where a number of the kind stands once issued.
settings::InUse issuedNumbers(const OrderKind& kind, const std::string& companyId) {
  return {"orders", "orders_no", "company_id = ? AND orders_type = ?", {companyId, kind.type}};
}

std::string issueNumber(store::Connection& conn, const OrderKind& kind,
                        const std::string& companyId, int64_t nowMs) {
  auto issued = issuedNumbers(kind, companyId);
  return settings::nextOrdersNo(conn, companyId, kind.type, kind.numberPrefix, nowMs, &issued);
}

// A line's own columns, in key order. The cost columns stand only when the reader is shown the
// line's costs, refund_goods_cnt and src_line_id only when they hold a value; every other key of
// the server's (server_owned.h) a line saved is never answered.
constexpr std::string_view kLineColumns[] = {
    "cost_amount", "cost_price",    "goods_cnt",        "goods_id",
    "goods_name",  "goods_price",   "goods_sku_id",     "goods_unit",
    "line_id",     "profit_amount", "refund_goods_cnt", "sales_goods_cnt",
    "src_line_id", "stock_cnt",     "total_money",      "trace_type"};
// Positions in kLineColumns.
enum LineKey : std::size_t {
  kKeyCostAmount,
  kKeyCostPrice,
  kKeyCnt,
  kKeyGoodsId,
  kKeyGoodsName,
  kKeyPrice,
  kKeySkuId,
  kKeyUnit,
  kKeyLineId,
  kKeyProfit,
  kKeyRefundCnt,
  kKeySalesCnt,
  kKeySrcLine,
  kKeyStockCnt,
  kKeyTotal,
  kKeyTrace
};

// Positions in the SELECT of the lines.
enum LineAt : std::size_t {
  kLineId,
  kGoodsId,
  kSkuId,
  kGoodsName,
  kUnit,
  kCnt,
  kPrice,
  kTotal,
  kTrace,
  kScale,
  kBaseCnt,
  kStockBase,
  kSalesCnt,
  kSrcLine,
  kCostPrice,
  kDoc
};
const char* const kLineSelect =
    "SELECT line_id, goods_id, goods_sku_id, goods_name, goods_unit, goods_cnt, goods_price, "
    "total_money, trace_type, unit_scale, base_cnt, stock_base_cnt, sales_goods_cnt, src_line_id, "
    "cost_price, doc FROM orders_goods WHERE company_id = ? AND orders_id = ? ORDER BY seq";

// What a read of the lines answers besides their rows: what refunds took back of each, and
// whether the reader is shown their costs.
struct LinesShown {
  const RefundedLines& refunded;
  bool costs = false;
};

// Base units (thousandths) in the line's unit, as a JSON number.
void appendInLineUnit(std::string& out, int64_t base, int64_t scale) {
  json_text::appendScaled(out, scale > 0 ? money::mulDiv(base, 1000, scale) : 0, 3);
}

// Appends the line's own column `column` (a position in kLineColumns); false when an optional
// one is empty. Quantities and money are written from the stored integers, without a double.
bool appendColumn(std::string& out, std::size_t column, const store::RowView& r,
                  const LinesShown& shown) {
  auto text = [&](std::size_t at) { json_text::appendString(out, r.textAt(at)); };
  auto qty = [&](std::size_t at) { json_text::appendScaled(out, r.integerAt(at), 3); };
  auto fen = [&](std::size_t at) { json_text::appendScaled(out, r.integerAt(at), 1); };
  auto scale = r.integerAt(kScale);
  const auto name = kLineColumns[column];
  if (column == kKeyRefundCnt) {
    if (shown.refunded.empty() || scale <= 0) return false;
    auto it = shown.refunded.find(std::string(r.textAt(kLineId)));
    if (it == shown.refunded.end()) return false;
    json_text::appendKey(out, name);
    appendInLineUnit(out, it->second, scale);
    return true;
  }
  bool costColumn = column == kKeyCostAmount || column == kKeyCostPrice || column == kKeyProfit;
  if (costColumn && !shown.costs) return false;
  if (column == kKeySrcLine && r.textAt(kSrcLine).empty()) return false;
  auto cost = [&] { return lineCost(r.integerAt(kBaseCnt), r.integerAt(kCostPrice)); };
  json_text::appendKey(out, name);
  switch (column) {
    case kKeyCostAmount:
      json_text::appendScaled(out, cost(), 1);
      break;
    case kKeyCostPrice:  // per line unit
      json_text::appendScaled(out, money::mulDiv(r.integerAt(kCostPrice), scale, 1000), 1);
      break;
    case kKeyCnt:
      qty(kCnt);
      break;
    case kKeyGoodsId:
      text(kGoodsId);
      break;
    case kKeyGoodsName:
      text(kGoodsName);
      break;
    case kKeyPrice:
      fen(kPrice);
      break;
    case kKeySkuId:
      text(kSkuId);
      break;
    case kKeyUnit:
      text(kUnit);
      break;
    case kKeyLineId:
      text(kLineId);
      break;
    case kKeyProfit:
      json_text::appendScaled(out, r.integerAt(kTotal) - cost(), 1);
      break;
    case kKeySalesCnt:
      qty(kSalesCnt);
      break;
    case kKeySrcLine:
      text(kSrcLine);
      break;
    case kKeyStockCnt:
      appendInLineUnit(out, r.integerAt(kStockBase), scale);
      break;
    case kKeyTotal:
      fen(kTotal);
      break;
    default:
      json_text::appendInteger(out, r.integerAt(kTrace));
  }
  return true;
}

// A stored line as the page reads it: the members the page saved with it (`keyOf` and
// `appendValue` read one), the line's own columns over them, written in key order as dump() of
// that object would write it.
template <class Members, class KeyOf, class AppendValue>
void appendLine(std::string& out, const store::RowView& r, const LinesShown& shown,
                const Members& saved, KeyOf keyOf, AppendValue appendValue) {
  out += '{';
  std::size_t next = 0;
  // Writes the own columns ordered before `key` (all that are left without one); answers
  // whether `key` is an own column that stood, which then replaces the saved value.
  auto ownUpTo = [&](const std::string_view* key) {
    for (; next < std::size(kLineColumns); ++next) {
      std::string_view name = kLineColumns[next];
      if (key && name > *key) return false;
      if (key && name == *key) {
        bool stood = appendColumn(out, next, r, shown);
        next += stood;
        return stood;
      }
      appendColumn(out, next, r, shown);
    }
    return false;
  };
  // Whether `key` is a field of the server's; the saved keys come in key order too.
  std::size_t owned = 0;
  auto serverOwned = [&](std::string_view key) {
    while (owned < std::size(kServerLineFields) && kServerLineFields[owned] < key) ++owned;
    return owned < std::size(kServerLineFields) && kServerLineFields[owned] == key;
  };
  for (const auto& member : saved) {
    std::string_view key = keyOf(member);
    if (ownUpTo(&key) || serverOwned(key)) continue;
    json_text::appendKey(out, key);
    appendValue(member);
  }
  ownUpTo(nullptr);
  out += '}';
}

// The saved members are copied as they were written; parsed only when written otherwise.
void appendLine(std::string& out, const store::RowView& r, const LinesShown& shown) {
  auto text = r.textAt(kDoc);
  if (auto members = json_text::readDumpedMembers(text))
    return appendLine(
        out, r, shown, *members, [](const json_text::Member& m) { return m.key; },
        [&out](const json_text::Member& m) { out += m.value; });
  auto doc = json::parse(text, nullptr, false);
  if (!doc.is_object()) doc = json::object();
  appendLine(
      out, r, shown, doc.items(), [](const auto& m) -> const std::string& { return m.key(); },
      [&out](const auto& m) { json_text::appendValue(out, m.value()); });
}

// The document's lines as a JSON array, with what its refunds took back of each.
std::string linesText(store::Connection& conn, const std::string& company, const std::string& id,
                      const LinesShown& shown) {
  std::string out = "[";
  conn.forEach(kLineSelect, {company, id}, [&](const store::RowView& r) {
    if (out.size() > 1) out += ',';
    appendLine(out, r, shown);
  });
  out += ']';
  return out;
}

}  // namespace

store::Statement orderRead(const OrderKind& kind, const std::string& companyId,
                           const std::string& id) {
  return {"SELECT * FROM orders WHERE company_id = ? AND _id = ? AND orders_type = ? AND void = 0",
          {companyId, id, kind.type}};
}

std::optional<store::Row> findOrder(store::Connection& conn, const std::string& companyId,
                                    const OrderKind& kind, const std::string& id) {
  if (id.empty()) return std::nullopt;
  auto read = orderRead(kind, companyId, id);
  return conn.queryOne(read.sql, read.params);
}

std::vector<store::Expected> numberingAhead(store::Connection& conn, const OrderKind& kind,
                                            const std::string& companyId, int64_t nowMs) {
  auto issued = issuedNumbers(kind, companyId);
  return settings::ordersNoAhead(conn, companyId, kind.type, kind.numberPrefix, nowMs, &issued);
}

std::string insertOrder(store::Connection& conn, const OrderKind& kind,
                        const std::string& companyId, OrderInput in, const std::string& partyName,
                        const Maker& maker, int64_t nowMs) {
  auto id = newId(nowMs);
  store::Params values{id,        companyId,   kind.type, issueNumber(conn, kind, companyId, nowMs),
                       maker.uid, maker.uname, nowMs};
  auto header = headerValues(kind, in, partyName, maker, nowMs);
  values.insert(values.end(), header.begin(), header.end());
  // Nothing is settled on a new id yet: the document is settled only when it owes nothing, as
  // recomputing it from the ledger would find. Written with the row, that is one row version
  // (and version bump) fewer while the turn is held.
  values.push_back(int64_t{in.totals.total == 0 ? 9 : 0});
  conn.executeLater(
      std::string("INSERT INTO orders (_id, company_id, orders_type, orders_no, "
                  "create_uid, create_uname, create_time, ") +
          kHeaderColumns +
          ", settle_state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
          "?, ?, ?, ?, ?, ?, ?, ?, ?)",
      values);
  // A new document's lines are all new.
  insertLines(conn, kind, companyId, id, std::move(in.lines), false, nowMs);
  return id;
}

void replaceOrder(store::Connection& conn, const OrderKind& kind, const std::string& companyId,
                  OrderInput in, const std::string& partyName, const Kept& kept, int64_t nowMs) {
  in.ordersDate = kept.ordersDate;
  in.prepareId = kept.prepareId;
  for (const char* key : {"create_remark", "orders_extend_fees"})
    if (kept.doc.contains(key)) in.doc[key] = kept.doc[key];
  std::unordered_set<std::string> own;
  for (const auto& r :
       conn.query("SELECT line_id FROM orders_goods WHERE company_id = ? AND orders_id = ?",
                  {companyId, kept.id}))
    own.insert(r.text("line_id"));
  // A line id is kept once, and only when it is this document's.
  for (auto& l : in.lines)
    if (!own.erase(l.lineId)) l.lineId.clear();
  auto values = headerValues(kind, in, partyName, kept.maker, nowMs);
  values.push_back(companyId);
  values.push_back(kept.id);
  std::string sets;
  std::string columns = kHeaderColumns;
  for (std::size_t start = 0; start < columns.size();) {
    auto end = columns.find(',', start);
    if (end == std::string::npos) end = columns.size();
    auto name = columns.substr(start, end - start);
    name.erase(0, name.find_first_not_of(' '));
    sets += (sets.empty() ? "" : ", ") + name + " = ?";
    start = end + 1;
  }
  conn.execute("UPDATE orders SET " + sets + " WHERE company_id = ? AND _id = ?", values);
  conn.execute("DELETE FROM orders_goods WHERE company_id = ? AND orders_id = ?",
               {companyId, kept.id});
  insertLines(conn, kind, companyId, kept.id, std::move(in.lines), true, nowMs);
  if (kept.state >= 1) recordLineCosts(conn, companyId, kept.id);
  // A changed total changes what is open and whether the order is settled.
  finance::recomputeOrderSettle(conn, companyId, kept.id, nowMs);
}

bool isLinked(store::Connection& conn, const std::string& companyId, const std::string& id) {
  // A pending money document names the order too: voiding it would leave the line dangling.
  if (delivery::hasLiveDelivery(conn, companyId, id)) return true;
  return conn
      .queryOne(
          "SELECT 1 AS x FROM stock_orders WHERE company_id = ? AND rel_orders_id = ? AND "
          "void = 0 UNION ALL SELECT 1 AS x FROM settle_line l JOIN settle_orders s ON "
          "s.company_id = l.company_id AND s._id = l.settle_orders_id WHERE l.company_id = ? AND "
          "l.orders_id = ? AND s.void = 0",
          {companyId, id, companyId, id})
      .has_value();
}

int64_t lineCost(int64_t baseCnt, int64_t costPrice) {
  return money::mulDiv(baseCnt, costPrice, 1000);
}

int64_t lineCost(const store::Row& line) {
  return lineCost(line.integer("base_cnt"), line.integer("cost_price"));
}

bool hasLineCosts(const OrderKind& kind, int64_t state) {
  return kind.party == Party::Customer && state >= 1;
}

namespace {

// The header's own members, each written as its JSON text, to be merged with the saved doc.
class OwnMembers {
 public:
  explicit OwnMembers(const store::Row& row) : row_(row) {}
  void text(std::string_view key, std::string_view value) {
    start(key);
    json_text::appendString(values_, value);
  }
  void column(const char* key) { text(key, row_.text(key)); }
  void integer(std::string_view key, int64_t value) {
    start(key);
    json_text::appendInteger(values_, value);
  }
  void integerColumn(const char* key) { integer(key, row_.integer(key)); }
  void scaled(std::string_view key, int64_t value, int decimals) {
    start(key);
    json_text::appendScaled(values_, value, decimals);
  }
  void value(std::string_view key, const json& v) {
    start(key);
    json_text::appendValue(values_, v);
  }

  // Writes the saved doc's members and these in key order; one of these replaces a saved member
  // of its name, as assigning it into the doc would.
  void mergeInto(std::string& out, const json& doc) {
    for (std::size_t i = 0; i < members_.size(); ++i)
      members_[i].end = i + 1 < members_.size() ? members_[i + 1].begin : values_.size();
    std::sort(members_.begin(), members_.end(),
              [](const Member& a, const Member& b) { return a.key < b.key; });
    out += '{';
    auto own = members_.begin();
    auto writeOwn = [&] {
      json_text::appendKey(out, own->key);
      out.append(values_, own->begin, own->end - own->begin);
      ++own;
    };
    for (const auto& [key, saved] : doc.items()) {
      while (own != members_.end() && own->key < key) writeOwn();
      if (own != members_.end() && own->key == key) {
        writeOwn();
        continue;
      }
      json_text::appendKey(out, key);
      json_text::appendValue(out, saved);
    }
    while (own != members_.end()) writeOwn();
    out += '}';
  }

 private:
  struct Member {
    std::string_view key;
    std::size_t begin = 0, end = 0;
  };
  void start(std::string_view key) { members_.push_back({key, values_.size()}); }

  const store::Row& row_;
  std::string values_;
  std::vector<Member> members_;
};

json idsOf(const store::Rows& rows) {
  json out = json::array();
  for (const auto& r : rows) out.push_back(r.text("_id"));
  return out;
}

// The header with the documents made from it, read in one round trip; `refunded` gets what its
// refunds took back.
// The reads of the document's derived id lists, in the order fullHeader takes their answers.
std::vector<store::Statement> headerReads(const OrderKind& kind, const std::string& company,
                                          const std::string& id) {
  std::vector<store::Statement> reads = {
      {"SELECT _id FROM stock_orders WHERE company_id = ? AND rel_orders_id = ? AND void = 0 "
       "ORDER BY create_time, _id",
       {company, id}},
      {"SELECT s._id FROM settle_orders s WHERE s.company_id = ? AND s.void = 0 AND s.state >= 1 "
       "AND EXISTS (SELECT 1 FROM settle_line l WHERE l.company_id = s.company_id AND "
       "l.settle_orders_id = s._id AND l.orders_id = ?) ORDER BY s.approve_time, s._id",
       {company, id}},
      delivery::saleDeliverOrdersRead(company, id)};
  if (kind.isSales()) {
    reads.push_back(refundIdsRead(company, id));
    reads.push_back(refundedLinesRead(company, id));
  }
  return reads;
}

json fullHeader(store::Connection& conn, const OrderKind& kind, const store::Row& r,
                RefundedLines& refunded) {
  std::string header;
  appendOrderHeader(header, kind, r);
  auto out = json::parse(header);
  auto answers = conn.queryAll(headerReads(kind, r.text("company_id"), r.text("_id")));
  out["stock_orders_ids"] = idsOf(answers[0]);
  out["settle_orders_ids"] = idsOf(answers[1]);
  auto deliveries = delivery::saleDeliverOrdersOf(answers[2]);
  out["deliver_orders_ids"] = json::array();
  for (const auto& d : deliveries) out["deliver_orders_ids"].push_back(d["_id"]);
  out["deliver_orders"] = std::move(deliveries);
  out["refund_orders_ids"] = kind.isSales() ? idsOf(answers[3]) : json::array();
  if (kind.isSales()) refunded = refundedLinesOf(answers[4]);
  return out;
}

}  // namespace

json orderJson(store::Connection& conn, const OrderKind& kind, const store::Row& r,
               bool showCosts) {
  RefundedLines refunded;
  auto out = fullHeader(conn, kind, r, refunded);
  LinesShown shown{refunded, showCosts && hasLineCosts(kind, r.integer("state"))};
  out["orders_goods"] = json::parse(linesText(conn, r.text("company_id"), r.text("_id"), shown));
  return out;
}

void appendOrderHeader(std::string& out, const OrderKind& kind, const store::Row& r) {
  auto doc = actions::docOf(r.text("doc"));
  OwnMembers own(r);
  own.column("_id");
  own.text("orders_type", kind.type);
  own.column("orders_no");
  for (const char* key : {"orders_date", "state", "void"}) own.integerColumn(key);
  own.column(kind.partyColumn());
  auto saved = doc.find(kind.partySnapshot());
  auto party = saved != doc.end() && saved->is_object() ? *saved : json::object();
  party["_id"] = r.text(kind.partyColumn());
  party["name"] = r.text("party_name");
  own.value(kind.partySnapshot(), party);
  for (const char* key : {"create_uid", "create_uname", "create_mid", "create_mname",
                          "approved_name", "prepare_id", "remark"})
    own.column(key);
  if (doc.value("orders_remark", "").empty()) own.text("orders_remark", r.text("remark"));
  own.integerColumn("approve_time");
  if (kind.isSales()) {
    own.integerColumn("deliver_type");
    own.integerColumn("deliver_date");
  }
  if (kind.isRefund) own.integerColumn("reason_type");
  if (kind.type == "sales-refund") own.column("src_orders_id");
  own.value("has_trace", r.integer("has_trace") != 0);
  own.scaled("goods_total_count", r.integer("goods_total_count"), 3);
  for (const char* key : {"goods_original_money", "goods_discount_money", "goods_total_money",
                          "orders_extend_fee", "orders_discount_money", "orders_total_money",
                          "settle_money", "settle_discount_money", "settle_chargeoff_money"})
    own.scaled(key, r.integer(key), 1);
  auto onsettle = r.integer("settle_money") + r.integer("settle_discount_money") +
                  r.integer("settle_chargeoff_money");
  own.scaled("onsettle_money", onsettle, 1);
  own.scaled("acsettle_money", onsettle, 1);
  own.scaled("unsettle_money", r.integer("orders_total_money") - onsettle, 1);
  for (const char* key : {"settle_state", "create_time", "update_time", "revision"})
    own.integerColumn(key);
  own.mergeInto(out, doc);
}

std::vector<store::Statement> orderTextReads(const OrderKind& kind, const std::string& companyId,
                                             const std::string& id) {
  auto reads = headerReads(kind, companyId, id);
  reads.push_back({kLineSelect, {companyId, id}});
  return reads;
}

std::string orderText(store::Connection& conn, const OrderKind& kind, const store::Row& r,
                      bool showCosts) {
  RefundedLines refunded;
  auto header = fullHeader(conn, kind, r, refunded);
  LinesShown shown{refunded, showCosts && hasLineCosts(kind, r.integer("state"))};
  auto lines = linesText(conn, r.text("company_id"), r.text("_id"), shown);
  // The header's members in key order with the lines in their place, as dump() would write them.
  std::string out = "{";
  out.reserve(lines.size() + 4096);
  bool placed = false;
  for (const auto& [key, value] : header.items()) {
    if (!placed && key > "orders_goods") {
      json_text::appendKey(out, "orders_goods");
      out += lines;
      placed = true;
    }
    json_text::appendKey(out, key);
    json_text::appendValue(out, value);
  }
  if (!placed) {
    json_text::appendKey(out, "orders_goods");
    out += lines;
  }
  out += '}';
  return out;
}

}  // namespace pelor::documents
