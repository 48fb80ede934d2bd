// K/exportOrders: the documents the list's query finds (or the ticked ones) as a workbook, with
// their lines on a second sheet when asked, and cost and profit for administrators (of the
// documents that have them: approved sales and refunds).
#include <algorithm>
#include <ctime>
#include <map>

#include "actions/params.h"
#include "actions/records.h"
#include "actions/xlsx_export.h"
#include "core/company_calendar.h"
#include "core/errors.h"
#include "core/money.h"
#include "documents/documents_actions.h"
#include "documents/order_store.h"
#include "services/services.h"

namespace pelor::documents {
namespace {

using actions::Call;
using actions::SheetCell;
using nlohmann::json;

// Orders are fetched with LIMIT kMaxOrders + 1, so one row more than the cap shows that the list
// is too long.
constexpr int64_t kMaxOrders = 20'000;
constexpr int64_t kMaxExportLines = 100'000;

// Both turn stored integers into the plain numbers the sheet shows, through the same money helpers
// the JSON answers use.
double yuan(int64_t tenths) { return money::toJson(tenths, 3).get<double>(); }
double qty(int64_t thousandths) { return money::storedToQty(thousandths).get<double>(); }

std::string timeText(int64_t ms) {
  // The company zone offset is added before gmtime_r, so the text is the company's local time, not
  // UTC.
  auto t = static_cast<std::time_t>((ms + calendar::kCompanyZoneMs) / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tm);
  return out;
}

// The kind's words: its name, the party, what settling it is called and its state names.
struct Words {
  std::string name, party, settle;
  std::map<int64_t, std::string> states;
};

// Sales have their own state names. Sales refunds and purchases share the stocked set, and
// purchase refunds reuse it with state 2 renamed to the sales text for state 2.
Words wordsOf(const OrderKind& kind) {
  if (kind.type == "sales")
    return {
        "销售单",
        "客户名称",
        "收款",
        {{0, "已制单"}, {1, "已审核"}, {2, "已出库"}, {3, "已发货"}, {4, "已签收"}, {9, "已完成"}}};
  std::map<int64_t, std::string> stocked = {
      {0, "已制单"}, {1, "已审核"}, {2, "已入库"}, {3, "待完成"}, {9, "已完成"}};
  if (kind.type == "sales-refund") return {"销退单", "客户名称", "退款", stocked};
  if (kind.type == "purchase") return {"采购单", "供应商名称", "付款", stocked};
  stocked[2] = "已出库";
  return {"购退单", "供应商名称", "退款", stocked};
}

std::string settleStateText(int64_t state) {
  // Any settle state other than 9 or 1 (for example 0) gets the third text.
  return state == 9 ? "已结清" : state == 1 ? "未结清" : "未结算";
}

// A doc field is shown as is when it is a string and as JSON text when it is a number; a missing
// key or any other type gives an empty cell.
std::string doc(const store::Row& l, const char* key) {
  auto v = actions::docOf(l.text("doc")).value(key, json());
  return v.is_string() ? v.get<std::string>() : v.is_number() ? v.dump() : "";
}

}  // namespace

json exportOrders(Call& call, const OrderKind& kind) {
  bool detail = actions::flagField(call.data, "hasDetail");
  bool costs = actions::flagField(call.data, "hasCostProfit");
  // The right to see costs is checked before any query runs.
  if (costs && !call.member->allRights()) throw err::forbidden();
  auto q = orderQuery(call, kind);
  auto params = q.params;
  // The limit goes last because the LIMIT placeholder follows all of the list query's own params.
  params.push_back(kMaxOrders + 1);
  // Only the columns the sheet shows: the whole list is held at once.
  auto orders = call.conn.query(
      "SELECT o._id, o.orders_no, o.orders_date, o.party_name, o.goods_total_count, "
      "o.orders_total_money, o.settle_state, o.settle_money, o.create_uname, o.create_mname, "
      "o.remark, o.state FROM orders o" +
          q.where + " ORDER BY o.orders_date DESC, o._id DESC LIMIT ?",
      params);
  // For example, 20,001 rows back means more than 20,000 match, and the export is refused rather
  // than cut short.
  if (static_cast<int64_t>(orders.size()) > kMaxOrders)
    throw err::badParam("导出订单过多，请分批导出");

  // Lines by document, read in chunks of ids.
  std::map<std::string, std::vector<store::Row>> lines;
  // Lines are read for costs even without the detail sheet, because a document's cost is the sum
  // of its lines.
  if (detail || costs) {
    int64_t read = 0;
    // Ids go 200 to a statement. The company id is the first param of each chunk.
    for (std::size_t from = 0; from < orders.size(); from += 200) {
      store::Params ids{call.member->companyId};
      std::string marks;
      for (std::size_t i = from; i < std::min(orders.size(), from + 200); ++i) {
        marks += marks.empty() ? "?" : ", ?";
        ids.push_back(orders[i].text("_id"));
      }
      for (auto& l : call.conn.query("SELECT * FROM orders_goods WHERE company_id = ? AND "
                                     "orders_id IN (" +
                                         marks + ") ORDER BY orders_id, seq",
                                     ids)) {
        // The counter runs across every chunk, so the cap applies to all lines of the export, not
        // to one statement.
        if (++read > kMaxExportLines) throw err::badParam("导出明细过多，请分批导出");
        lines[l.text("orders_id")].push_back(std::move(l));
      }
    }
  }

  auto words = wordsOf(kind);
  actions::Sheet head{
      words.name,
      {"业务单号", "订单日期", words.party, "商品件数", "订单金额", words.settle + "状态",
       words.settle + "金额", "制单人", "业务员", "备注", "状态"},
      {}};
  if (costs) head.titles.insert(head.titles.end(), {"成本金额", "利润金额"});
  actions::Sheet body{"商品明细",
                      {"业务单号", "订单日期", words.party, "商品名称", "商品编号", "规格属性",
                       "单位", "数量", "单价", "金额", "备注"},
                      {}};
  if (costs) body.titles.insert(body.titles.end(), {"成本金额", "利润金额"});
  for (const auto& o : orders) {
    auto no = o.text("orders_no");
    auto date = timeText(o.integer("orders_date"));
    auto party = o.text("party_name");
    // A state missing from the kind's names gives an empty cell. The count check comes first, so
    // operator[] never adds an entry.
    auto state = words.states.count(o.integer("state")) ? words.states[o.integer("state")] : "";
    std::vector<SheetCell> row = {no,
                                  date,
                                  party,
                                  qty(o.integer("goods_total_count")),
                                  yuan(o.integer("orders_total_money")),
                                  settleStateText(o.integer("settle_state")),
                                  yuan(o.integer("settle_money")),
                                  o.text("create_uname"),
                                  o.text("create_mname"),
                                  o.text("remark"),
                                  state};
    // A document not costed (a draft) leaves its cost and profit empty, not 0 and its amount.
    bool costed = hasLineCosts(kind, o.integer("state"));
    // The header row and the line rows share this lambda, so a document that is not costed blanks
    // both cells in both sheets.
    auto costCells = [&](int64_t amount, int64_t cost) -> std::vector<SheetCell> {
      if (!costed) return {std::string(), std::string()};
      return {yuan(cost), yuan(amount - cost)};
    };
    // For example, lines costing 300 and 200 on a document of 1000 give a cost of 500 and a profit
    // of 500, before yuan() converts them.
    int64_t cost = 0;
    for (const auto& l : lines[o.text("_id")]) {
      cost += lineCost(l);
      // The cost is already added by this point, so leaving out the detail rows still leaves the
      // document's total cost right.
      if (!detail) continue;
      std::vector<SheetCell> line = {no,
                                     date,
                                     party,
                                     l.text("goods_name"),
                                     doc(l, "goods_no"),
                                     doc(l, "goods_spec"),
                                     l.text("goods_unit"),
                                     qty(l.integer("goods_cnt")),
                                     yuan(l.integer("goods_price")),
                                     yuan(l.integer("total_money")),
                                     doc(l, "remark")};
      if (costs) {
        // A line's profit is its own total_money minus its own cost.
        auto cells = costCells(l.integer("total_money"), lineCost(l));
        line.insert(line.end(), cells.begin(), cells.end());
      }
      body.rows.push_back(std::move(line));
    }
    if (costs) {
      auto cells = costCells(o.integer("orders_total_money"), cost);
      row.insert(row.end(), cells.begin(), cells.end());
    }
    head.rows.push_back(std::move(row));
  }
  std::vector<actions::Sheet> sheets = {std::move(head)};
  // Without detail the lines sheet is left out entirely. Its rows stay empty in that case anyway.
  if (detail) sheets.push_back(std::move(body));
  return actions::exportSheets(call, sheets, "orders", words.name + ".xlsx");
}

}  // namespace pelor::documents
