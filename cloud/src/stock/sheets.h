#pragma once
// What transfers and stock-takings share: their lines, numbering, the state machine
// 0 made → 1 approved → 2 executed → 9 completed, who may act in which state, the list
// filters and the answer shape. Each kind adds its own header fields and its execution.
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "actions/action_table.h"
#include "stock/stock_engine.h"

namespace pelor::stock::sheets {

struct Kind {
  std::string type;    // "transfer" / "invetak": the stock documents' rel_orders_type
  std::string table;   // the header table
  std::string prefix;  // of the document number
  std::vector<std::string> readCodes, createCodes, approveCodes, deleteCodes;
  std::vector<std::string> moneyColumns, qtyColumns, textColumns;  // kind's own header columns
  std::vector<std::string> warehouseColumns;  // a member reads a sheet naming one of these
};

struct Line {
  std::string goodsId, skuId, goodsSkuId, goodsName, goodsNo, goodsUnit, baseUnit;
  int64_t unitScale = 1000;                           // base units per line unit, thousandths
  int64_t stockCnt = 0, actualCnt = 0, goodsCnt = 0;  // line units, thousandths
  int64_t goodsPrice = 0, totalMoney = 0;             // tenths of a fen
  int64_t traceType = 0;
  nlohmann::json doc = nlohmann::json::object();  // goods_img, goods_spec, remark

  int64_t baseQty(int64_t lineQty) const;  // line-unit thousandths → base thousandths
  bool serialised() const { return traceType == 1 || traceType == 3; }
  bool batched() const { return traceType == 2 || traceType == 3; }
};

// "#n:「name」" naming a line in a refusal.
std::string lineLabel(std::size_t index, const std::string& name);

// The page's lines with a goods; empty lines are dropped. Refuses an unknown goods or unit, a
// quantity that is not a number, more than 500 lines, and none at all ("未添加任何商品信息").
// `readQty` reads the kind's quantity fields of one line into it.
using QtyReader = std::function<void(const nlohmann::json& in, Line& line, std::size_t index)>;
std::vector<Line> readLines(store::Connection& conn, const std::string& companyId,
                            const nlohmann::json& data, const QtyReader& readQty);
std::vector<Line> loadLines(store::Connection& conn, const std::string& companyId,
                            const std::string& ordersId);
void writeLines(store::Connection& conn, const std::string& companyId, const Kind& kind,
                const std::string& ordersId, const std::vector<Line>& lines, int64_t nowMs);

// A warehouse of this company the member may use, answered by name; refuses otherwise.
std::string warehouseName(actions::Call& call, const std::string& warehouseId, const char* missing);
// The current book quantity of a line's goods in a warehouse, in the line's unit.
int64_t bookQty(store::Connection& conn, const std::string& companyId, const Line& line,
                const std::string& warehouseId);

using Columns = std::vector<std::pair<std::string, store::Value>>;
// Creates (empty `ordersId`, state 0, a new number) or replaces a sheet in state 0, with its
// lines; answers the id. Editing needs the maker or an approver.
std::string save(actions::Call& call, const Kind& kind, const std::string& ordersId,
                 const Columns& header, const std::vector<Line>& lines);

// The live sheet named by `ordersId`, refused "单据不存在" when unknown or not readable.
store::Row require(actions::Call& call, const Kind& kind);
nlohmann::json answer(actions::Call& call, const Kind& kind, const store::Row& row);

// State moves by compare-and-set, so two racing acts cannot both pass.
void approve(actions::Call& call, const Kind& kind);
void complete(actions::Call& call, const Kind& kind);
// Moves 1 → 2, then runs the kind's execution in the same transaction.
void process(actions::Call& call, const Kind& kind,
             const std::function<void(const store::Row&)>& execute);
// Voids the sheet: admin in any state, the maker at 0, delete-right holders at 0 and 1. An
// executed sheet first voids its stock documents.
void voidSheet(actions::Call& call, const Kind& kind);

nlohmann::json list(actions::Call& call, const Kind& kind);

// What leaves a warehouse for `need` base units of a traced line: its batches with stock, and
// its serials in stock, oldest first; refused when they do not hold enough.
std::vector<BatchEntry> oldestBatches(actions::Call& call, const Line& line,
                                      const std::string& warehouseId, int64_t need,
                                      std::size_t index);
std::vector<SerialEntry> oldestSerials(actions::Call& call, const Line& line,
                                       const std::string& warehouseId, int64_t need,
                                       std::size_t index);

// The engine's line for a sheet line's goods, `qty` in `unit` (thousandths).
MoveLine moveLineOf(const Line& line, const std::string& unit, int64_t unitScale, int64_t qty);

// A stock document of an execution (state 1), linked back to the sheet; posted when it has lines.
Document executionDocument(actions::Call& call, const Kind& kind, const store::Row& row,
                           int stkType, const std::string& warehouseId);
void postIfAny(actions::Call& call, const Document& doc);

void registerSheet(actions::ActionTable& table, const Kind& kind, actions::Handler saveHandler,
                   std::function<void(actions::Call&, const store::Row&)> execute);

}  // namespace pelor::stock::sheets
