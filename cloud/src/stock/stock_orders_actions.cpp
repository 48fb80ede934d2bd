// stock/orders/*: stock-in and stock-out documents made by hand or from a trade order, their
// approval, void, list and read. Every document is booked by the engine at its save.
#include <set>

#include "actions/idempotency.h"
#include "actions/params.h"
#include "actions/records.h"
#include "catalog/catalog.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"
#include "documents/order_visibility.h"
#include "documents/server_owned.h"
#include "parties/customers.h"
#include "services/services.h"
#include "stock/order_source.h"
#include "stock/stock_actions.h"
#include "stock/stock_engine.h"
#include "stock/stock_orders_read.h"

namespace pelor::stock {
namespace {

using actions::Call;
using nlohmann::json;

// Cap on lines per document, checked in documentOf before any line is parsed.
constexpr std::size_t kMaxLines = 500;
constexpr std::size_t kMaxEntries = 5000;  // batches or serials on one line
// Each entry is checked against the ledgers; a document may not ask for more than this in all.
constexpr std::size_t kMaxDocumentEntries = 10000;
// Upper bound for a batch's period_num in batchesOf.
constexpr int64_t kMaxPeriodDays = 365 * 1000;  // a batch's shelf life

// The flow types a stock document made here may take: above 0 a stock-in, below 0 a stock-out
// (0, a stock adjustment, is never made by hand).
const std::unordered_set<int64_t>& flowTypes(bool into) {
  // Built once, on the first call: the catalog's STOCK_FLOW_TYPES split by sign, with 0 left out
  // of both sets.
  static const auto split = [] {
    std::pair<std::unordered_set<int64_t>, std::unordered_set<int64_t>> out;
    for (auto type : catalog::enum_values("STOCK_FLOW_TYPES"))
      if (type != 0) (type > 0 ? out.first : out.second).insert(type);
    return out;
  }();
  return into ? split.first : split.second;
}

// The order kinds whose application right also allows a stock document made from them.
std::string applyCodeOf(const std::string& type) {
  // Any other type, including the empty type of a hand-made document, yields "", so requireMaker
  // then checks the direction right alone.
  if (type == "sales") return "sales-orders-outstock";
  if (type == "sales-refund") return "sales-refund-intostock";
  if (type == "purchase") return "purchase-orders-intostock";
  if (type == "purchase-refund") return "purchase-refund-outstock";
  return {};
}

// Reads key as a stored quantity; a value that qtyToStored rejects is refused with the key named,
// and a missing key on an object reads as 0.
int64_t quantityOf(const json& v, const char* key) {
  auto q = money::qtyToStored(v.is_object() ? v.value(key, json(0)) : json());
  if (!q) throw err::badParam(std::string("参数格式错误: ") + key);
  return *q;
}

// Batch numbers are trimmed, dates default to 0, and period_num must lie between 0 and
// kMaxPeriodDays. More than kMaxEntries entries, or one that is not an object, is refused.
std::vector<BatchEntry> batchesOf(const json& line) {
  auto list = actions::listField(line, "bnlist");
  if (list.size() > kMaxEntries) throw err::badParam("参数格式错误: bnlist");
  std::vector<BatchEntry> out;
  for (const auto& b : list) {
    if (!b.is_object()) throw err::badParam("参数格式错误: bnlist");
    auto bn = text::trim(actions::textField(b, "bn", actions::Text::Line, "批次号"));
    out.push_back({.bnId = actions::textField(b, "bn_id"),
                   .bn = std::move(bn),
                   .prodDate = actions::dateField(b, "prod_date", 0),
                   .expireDate = actions::dateField(b, "expire_date", 0),
                   .periodNum = actions::integerField(b, "period_num", 0, 0, kMaxPeriodDays),
                   .quantity = quantityOf(b, "quantity")});
  }
  return out;
}

// Same limits as batchesOf; each serial keeps a trimmed number and a multi-line remark.
std::vector<SerialEntry> serialsOf(const json& line) {
  auto list = actions::listField(line, "snlist");
  if (list.size() > kMaxEntries) throw err::badParam("参数格式错误: snlist");
  std::vector<SerialEntry> out;
  for (const auto& s : list) {
    if (!s.is_object()) throw err::badParam("参数格式错误: snlist");
    SerialEntry entry{text::trim(actions::textField(s, "sn", actions::Text::Line, "序列号")),
                      actions::textField(s, "remark", actions::Text::Lines, "备注")};
    out.push_back(std::move(entry));
  }
  return out;
}

// Page keys kept on a line besides the typed ones: pictures, numbers, options, remarks, theme
// columns, each held to the rule of remarks. Working keys ("__…") and the server's fields are
// dropped.
json keptKeys(const json& line) {
  // Keys read into MoveLine fields, so they are not copied again into the line's doc.
  static const std::set<std::string> typed = {
      "goods_id",    "goods_sku_id", "goods_name", "goods_unit", "goods_cnt",
      "goods_price", "total_money",  "bnlist",     "snlist",     "trace_type"};
  json out = json::object();
  for (const auto& [key, value] : line.items())
    if (!key.starts_with("__") && !typed.count(key) && !documents::isServerLineField(key)) {
      actions::requirePlainTexts(value, key);
      out[key] = value;
    }
  return out;
}

// Lines without goods_id are kept but skip the quantity and price checks. The label uses the
// 1-based position, so index 0 for 「苹果」 reads #1:「苹果」. src_line_id is read only on a document
// applying an order, and that is what lets a negative quantity through.
MoveLine lineOf(const json& raw, std::size_t index, bool fromOrder) {
  if (!raw.is_object()) throw err::badParam("参数格式错误: orders_goods");
  MoveLine line{.goodsId = actions::textField(raw, "goods_id"),
                .skuId = actions::textField(raw, "goods_sku_id"),
                .goodsName = actions::textField(raw, "goods_name"),
                .unit = actions::textField(raw, "goods_unit"),
                .qty = quantityOf(raw, "goods_cnt"),
                .srcLineId = fromOrder ? actions::textField(raw, "src_line_id") : std::string()};
  auto price = money::fenToStored(raw.value("goods_price", json(0)));
  if (!price) throw err::badParam("参数格式错误: goods_price");
  line.price = *price;
  std::string label = "#" + std::to_string(index + 1) + ":「" + line.goodsName + "」";
  if (!line.goodsId.empty()) {
    if (line.qty == 0) throw err::refused(label + "数量不能为0");
    // A hand-made line is entered positive; only a line applying an order may carry the
    // negative sign of a return line.
    if (line.qty < 0 && line.srcLineId.empty()) throw err::refused(label + "数量必须大于0");
    if (line.price < 0) throw err::refused(label + "单价不能为负数");
  }
  line.batches = batchesOf(raw);
  line.serials = serialsOf(raw);
  line.doc = keptKeys(raw);
  return line;
}

// biz_type 1 names a customer through visibleCustomerName; any other nonzero type is looked up
// among the company's undeleted suppliers, and a missing one is refused. An empty id or type 0
// yields no name.
std::string partyName(Call& call, int bizType, const std::string& id) {
  if (id.empty() || bizType == 0) return {};
  if (bizType == 1) return parties::visibleCustomerName(call, id);
  auto r = call.conn.queryOne(
      "SELECT name FROM supplier WHERE company_id = ? AND _id = ? AND deleted = 0",
      {call.member->companyId, id});
  if (!r) throw err::refused("往来单位不存在");
  return r->text("name");
}

// Validates and assembles the whole document before any right is checked or anything is written.
Document documentOf(Call& call, bool into) {
  auto data = call.data.is_object() ? call.data.value("data", json()) : json();
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  Document doc;
  doc.companyId = call.member->companyId;
  // Defaults to 9 for stock-in and -9 for stock-out; a value outside flowTypes(into) is refused.
  doc.stkType =
      actions::enumField(data, "stk_type", into ? 9 : -9, flowTypes(into), "业务类型错误");
  doc.warehouseId = actions::textField(data, "warehouse_id");
  if (doc.warehouseId.empty()) throw err::refused("请选择仓库");
  doc.ordersDate = actions::dateField(data, "orders_date", call.services.clock.nowMs());
  doc.remark = actions::textField(data, "remark", actions::Text::Lines, "备注");
  if (text::utf8Length(doc.remark) > 600) throw err::badParam("备注最多600个字符");
  doc.createUid = call.userId();
  doc.createUname = call.member->memberName;
  doc.rights = company::WarehouseRights::of(*call.member);
  doc.relOrdersId = actions::textField(data, "rel_orders_id");
  doc.relOrdersType = actions::textField(data, "rel_orders_type");
  // A source order id needs a trade type. With no source, the type is cleared, so applyCodeOf
  // later sees "".
  if (!doc.relOrdersId.empty() && !source::isTradeType(doc.relOrdersType))
    throw err::refused("源单不存在");
  if (doc.relOrdersId.empty()) {
    doc.relOrdersType.clear();
    // Only a hand-made document takes a party. A party whose name comes back empty loses its id
    // too, so biz_id never stands without biz_name.
    doc.bizType = actions::enumField(data, "biz_type", 0, {1, 2}, "参数格式错误: biz_type");
    doc.bizId = actions::textField(data, "biz_id");
    doc.bizName = partyName(call, doc.bizType, doc.bizId);
    if (doc.bizName.empty()) doc.bizId.clear();
  } else {
    doc.originKind = "order";
  }
  auto lines = actions::listField(data, "orders_goods");
  if (lines.size() > kMaxLines) throw err::refused("单据商品最多500行");
  bool any = false;
  std::size_t entries = 0;
  // Batch and serial entries are counted across lines, so many lines each under kMaxEntries can
  // still exceed kMaxDocumentEntries.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    doc.lines.push_back(lineOf(lines[i], i, !doc.relOrdersId.empty()));
    any = any || !doc.lines.back().goodsId.empty();
    entries += doc.lines.back().batches.size() + doc.lines.back().serials.size();
    if (entries > kMaxDocumentEntries) throw err::badParam("追溯明细过多");
  }
  // At least one line must name a goods; blank lines alone are refused.
  if (!any) throw err::refused("请添加商品");
  return doc;
}

// Stock-in needs "stock-into", stock-out "stock-out"; a document applying an order also passes
// with that order's own application right.
void requireMaker(Call& call, const Document& doc, bool into) {
  // For example, a stock-out from a "sales" order passes with either "stock-out" or
  // "sales-orders-outstock".
  std::vector<std::string> codes = {into ? "stock-into" : "stock-out"};
  if (auto apply = applyCodeOf(doc.relOrdersType); !apply.empty()) codes.push_back(apply);
  if (!call.member->holdsAny(codes)) throw err::forbidden();
}

// Order matters. The document is parsed first because the rights depend on its source type; the
// source's visibility is checked next; only then does post book it. The answer is the new
// document's ordersId.
json create(Call& call, bool into) {
  auto doc = documentOf(call, into);
  requireMaker(call, doc, into);
  // Applying an order acts on it: the caller must see it.
  if (!doc.relOrdersId.empty())
    documents::requireVisibleOrder(call, *documents::kindOfType(doc.relOrdersType),
                                   doc.relOrdersId);
  return post(call.conn, doc, call.services.clock.nowMs()).ordersId;
}

// The update only takes a document still at state 0 and unvoided. When no row changes, because it
// was approved or voided meanwhile, the call is refused instead of approving twice.
json approve(Call& call) {
  if (!call.member->holdsAny({"stock-orders-approve", "approve-orders-all"}))
    throw err::forbidden();
  auto row = requireVisibleStockDocument(call);
  if (call.conn.execute(
          "UPDATE stock_orders SET state = 1, approved_name = ?, update_time = ? WHERE "
          "company_id = ? AND _id = ? AND state = 0 AND void = 0",
          {call.member->memberName, call.services.clock.nowMs(), call.member->companyId,
           row.text("_id")}) == 0)
    throw err::refused("单据状态已变更");
  return nullptr;
}

// Admins void any state; the maker a document at 0; the delete rights one at 0 or 1.
json remove(Call& call) {
  auto row = requireVisibleStockDocument(call);
  auto state = row.integer("state");
  bool maker = row.text("create_uid") == call.userId();
  std::vector<std::string> codes = {"approve-orders-all", "delete-orders-all",
                                    "stock-orders-delete",
                                    row.integer("stk_type") >= 0 ? "stock-into" : "stock-out"};
  // For example, a maker without delete rights may void his own document at state 0 but not once
  // it is at 1; any state above 1 passes only with allRights.
  bool allowed = call.member->allRights() || (maker && state == 0) ||
                 (state <= 1 && call.member->holdsAny(codes));
  if (!allowed) throw err::forbidden();
  voidDocument(call.conn, call.member->companyId, row.text("_id"),
               {company::WarehouseRights::of(*call.member), false, false},
               call.services.clock.nowMs());
  return nullptr;
}

}  // namespace

// Every write action takes the posting turn. listOrders is open to any member because it checks
// rights itself, by mode; getOrders needs one of four stock rights and then passes
// requireVisibleStockDocument.
void registerStockOrdersActions(actions::ActionTable& table) {
  using actions::Tx;
  auto member = actions::anyMember();
  const actions::Counters numbered = {postingTurn()};
  table.add("stock/orders/intoOrders", member, Tx::Write,
            actions::idempotentCreate([](Call& c) { return create(c, true); }), numbered);
  table.add("stock/orders/outOrders", member, Tx::Write,
            actions::idempotentCreate([](Call& c) { return create(c, false); }), numbered);
  // Approve and void check their own rights inside, against the document's state and maker.
  table.add("stock/orders/approvedOrders", member, Tx::Write, approve, numbered);
  table.add("stock/orders/deleteOrders", member, Tx::Write, remove, numbered);
  table.add("stock/orders/listOrders", member, Tx::Read, listStockOrders);
  table.add("stock/orders/getOrders",
            actions::anyOf({"stock-orders", "stock-query", "stock-into", "stock-out"}), Tx::Read,
            getStockOrders);
}

}  // namespace pelor::stock
