#include "documents/refund_source.h"

#include "core/errors.h"
#include "documents/order_store.h"
#include "documents/order_visibility.h"

namespace pelor::documents {

using nlohmann::json;

// A sale's refunds are found through a partial index (documents made from a sale only), which
// SQLite uses only where the query repeats its condition `src_orders_id <> ''`: a bound id
// proves nothing, and without it every document of the company is read.

store::Statement refundIdsRead(const std::string& companyId, const std::string& saleId) {
  return {
      "SELECT _id FROM orders WHERE company_id = ? AND src_orders_id = ? AND src_orders_id "
      "<> '' AND void = 0 ORDER BY create_time, _id",
      {companyId, saleId}};
}

bool hasRefunds(store::Connection& conn, const std::string& companyId, const std::string& saleId) {
  return conn
      .queryOne(
          "SELECT 1 AS x FROM orders WHERE company_id = ? AND src_orders_id = ? AND "
          "src_orders_id <> '' AND void = 0",
          {companyId, saleId})
      .has_value();
}

// The refunds drive the read: as a join, SQLite walked every line of the company instead.
store::Statement refundedLinesRead(const std::string& companyId, const std::string& saleId,
                                   const std::string& except, Counted counted) {
  return {std::string(
              "SELECT g.src_line_id, SUM(g.base_cnt) AS qty FROM orders_goods g WHERE "
              "g.company_id = ? AND g.src_line_id <> '' AND g.orders_id IN (SELECT o._id FROM "
              "orders o WHERE o.company_id = ? AND o.src_orders_id = ? AND o.src_orders_id <> '' "
              "AND o.void = 0 AND o._id <> ?") +
              (counted == Counted::Approved ? " AND o.state >= 1" : "") +
              ") GROUP BY g.src_line_id",
          {companyId, companyId, saleId, except}};
}

RefundedLines refundedLinesOf(const store::Rows& rows) {
  RefundedLines taken;
  for (const auto& r : rows) taken[r.text("src_line_id")] = r.integer("qty");
  return taken;
}

RefundedLines refundedLines(store::Connection& conn, const std::string& companyId,
                            const std::string& saleId, const std::string& except, Counted counted) {
  auto read = refundedLinesRead(companyId, saleId, except, counted);
  return refundedLinesOf(conn.query(read.sql, read.params));
}

namespace {

// A refund line as the check reads it.
struct TakenLine {
  std::string srcLineId, goodsId, skuId, goodsName;
  int64_t baseCnt = 0;
};

// Refuses unless every line takes back goods of a line of the sale, and what `taken` (other
// refunds of the sale) and these lines take back of each line stays within what it sold.
void checkTakenLines(store::Connection& conn, const std::string& companyId,
                     const std::string& saleId, const std::vector<TakenLine>& lines,
                     RefundedLines taken) {
  struct Sold {
    std::string goodsId, skuId;
    int64_t baseCnt;
  };
  std::unordered_map<std::string, Sold> sold;
  for (const auto& l : conn.query(
           "SELECT line_id, goods_id, goods_sku_id, base_cnt FROM orders_goods WHERE company_id = "
           "? AND orders_id = ?",
           {companyId, saleId}))
    sold.emplace(l.text("line_id"),
                 Sold{l.text("goods_id"), l.text("goods_sku_id"), l.integer("base_cnt")});
  std::size_t n = 0;
  for (const auto& l : lines) {
    ++n;
    auto what = l.goodsName.empty() ? "第" + std::to_string(n) + "行" : "「" + l.goodsName + "」";
    if (l.srcLineId.empty()) throw err::refused(what + "未对应源销售单的商品行，不能退货");
    auto it = sold.find(l.srcLineId);
    if (it == sold.end() || it->second.goodsId != l.goodsId || it->second.skuId != l.skuId)
      throw err::refused(what + "与销售单的商品不符");
    if (l.baseCnt <= 0) throw err::refused(what + "的退货数量必须大于0");
    if ((taken[l.srcLineId] += l.baseCnt) > it->second.baseCnt)
      throw err::refused(what + "的退货数量超过销售数量");
  }
}

}  // namespace

void checkRefundSource(actions::Call& call, const OrderInput& in, const std::string& refundId) {
  if (in.srcOrdersId.empty()) return;
  const auto& company = call.member->companyId;
  const auto& sales = *kindOfType("sales");
  auto sale = findOrder(call.conn, company, sales, in.srcOrdersId);
  if (!sale || !OrderViewer::of(call).sees(*sale)) throw err::refused("源销售单不存在");
  if (sale->integer("state") < 2) throw err::refused("销售单尚未出库，不能退货");
  if (sale->text("store_id") != in.partyId) throw err::refused("退货客户与销售单的客户不一致");
  std::vector<TakenLine> lines;
  for (const auto& l : in.lines)
    lines.push_back({l.srcLineId, l.goodsId, l.skuId, l.goodsName, l.baseCnt});
  checkTakenLines(call.conn, company, in.srcOrdersId, lines,
                  refundedLines(call.conn, company, in.srcOrdersId, refundId, Counted::Live));
}

void checkRefundApproval(store::Connection& conn, const std::string& companyId,
                         const store::Row& refund) {
  auto saleId = refund.text("src_orders_id");
  if (saleId.empty()) return;
  if (!findOrder(conn, companyId, *kindOfType("sales"), saleId))
    throw err::refused("源销售单不存在");
  std::vector<TakenLine> lines;
  for (const auto& l :
       conn.query("SELECT src_line_id, goods_id, goods_sku_id, goods_name, base_cnt FROM "
                  "orders_goods WHERE company_id = ? AND orders_id = ? ORDER BY seq",
                  {companyId, refund.text("_id")}))
    lines.push_back({l.text("src_line_id"), l.text("goods_id"), l.text("goods_sku_id"),
                     l.text("goods_name"), l.integer("base_cnt")});
  checkTakenLines(conn, companyId, saleId, lines,
                  refundedLines(conn, companyId, saleId, refund.text("_id"), Counted::Approved));
}

}  // namespace pelor::documents
