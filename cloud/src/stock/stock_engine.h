#pragma once
// The stock engine: the only writer of stock balances, the movement ledger, batches and serial
// numbers. Callers hand it a stock document as plain values inside their own transaction; it
// checks the warehouse, goods, units, traces, source order and the negative rule (the first
// fault refuses the whole document, naming the line), numbers and stores the document and books
// every line. Nothing is ever edited or deleted in the ledgers: a void appends counter-rows.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "company/warehouse_rights.h"
#include "store/database.h"

namespace pelor::stock {

struct BatchEntry {
  std::string bnId{}, bn{};
  int64_t prodDate = 0, expireDate = 0, periodNum = 0;
  int64_t quantity = 0;  // base units, thousandths
};

struct SerialEntry {
  std::string sn{}, remark{};
};

struct MoveLine {
  std::string goodsId{};  // "" → stored on the document, not booked
  std::string skuId{};    // option combination or price-row id; "" without option attributes
  std::string goodsName{};
  std::string unit{};        // the line's unit; the engine takes its scale from the goods
  int64_t unitScale = 1000;  // base units in one line unit, thousandths (set by the engine)
  int64_t qty = 0;           // in the line unit, thousandths; the sign follows the document
  // Per line unit, tenths of a fen: values a stock-in of type 2, 9 or 0 made by hand; every other
  // line is valued by the engine (inflowOf) and stores what it booked.
  int64_t price = 0;
  std::string srcLineId{};  // the order line this line applies
  std::vector<BatchEntry> batches{};
  std::vector<SerialEntry> serials{};
  std::optional<int64_t> cost{};  // per base unit: a forced valuation (transfer in at source cost)
  nlohmann::json doc = nlohmann::json::object();  // page keys kept on the line
};

struct Document {
  std::string companyId;
  int stkType = 0;                  // ≥ 0 brings stock in, < 0 takes it out
  std::string originKind = "user";  // user, order, transfer, invetak, adjust, clear, init
  std::string warehouseId;
  int64_t ordersDate = 0;
  int state = 0;
  std::string remark;
  std::string createUid;
  std::string createUname;
  int bizType = 0;  // 1 customer, 2 supplier, 0 none
  std::string bizId, bizName;
  std::string relOrdersType, relOrdersId, relOrdersNo;
  nlohmann::json relExtend = nlohmann::json::object();
  bool allowLocked = false;  // stock-taking execution on its own locked warehouse
  // The acting member's warehouses (company::WarehouseRights::of); every warehouse for the system's
  // own movements.
  company::WarehouseRights rights;
  std::vector<MoveLine> lines;
};

struct Booked {
  std::string ordersId;
  std::string ordersNo;
};

struct Balance {
  int64_t remain = 0;  // base units, thousandths
  int64_t cost = 0;    // per base unit, tenths of a fen
  bool exists = false;
};

// Who acts, for the engine's own documents (adjustments, clearing).
struct Actor {
  std::string companyId, uid, uname;
  company::WarehouseRights rights;
};

// Stores and books the document; a refusal (BizError) leaves the caller to roll back.
Booked post(store::Connection& conn, const Document& doc, int64_t nowMs);

// The company's posting turn, to name when an action is registered (actions::Counters): every
// call that books or unbooks stock, moves or saves a trade document, settles one, or makes a
// record from one (money and delivery documents) takes it, so on PostgreSQL they run one after
// another instead of colliding and running again. It is the stock documents' number counter,
// which every posting bumps anyway. A call naming other counters names it first.
std::string postingTurn();

struct VoidOptions {
  company::WarehouseRights rights;
  bool allowLocked = false;
  bool fromExecution = false;  // voiding the transfer or stock-taking that made it
};
// Voids a live document by counter-movements and gives its source order the quantities back.
void voidDocument(store::Connection& conn, const std::string& companyId,
                  const std::string& ordersId, const VoidOptions& options, int64_t nowMs);

// Voids every live stock document made from one trade order; the order returns to state 1.
void undoOrderStock(store::Connection& conn, const std::string& companyId,
                    const std::string& ordersId, const company::WarehouseRights& rights,
                    int64_t nowMs);

// Refuses movements on a warehouse that is missing, deleted, disabled or locked; answers its
// name.
std::string requireOpenWarehouse(store::Connection& conn, const std::string& companyId,
                                 const std::string& warehouseId);

Balance balanceOf(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
                  const std::string& skuId, const std::string& warehouseId);

// Sets remain and cost of each record as given; the quantity changes become one type-0
// document at state 1 with `remark`. Nothing when nothing changes.
struct AdjustRow {
  std::string skuId;
  int64_t remain = 0;  // base units, thousandths
  int64_t cost = 0;    // per base unit, tenths of a fen
};
std::optional<Booked> adjustStock(store::Connection& conn, const Actor& actor,
                                  const std::string& goodsId, const std::string& warehouseId,
                                  const std::vector<AdjustRow>& rows, const std::string& remark,
                                  int64_t nowMs);

// Zeroes every record in scope (the goods; one SKU; or one record) with type-0 movements, empties
// its batches (state 3) and scraps its in-stock serials (state 4), then removes the records.
void clearStock(store::Connection& conn, const Actor& actor, const std::string& goodsId,
                const std::optional<std::string>& skuId, const std::optional<std::string>& stockId,
                int64_t nowMs);

// What the ledgers promise, checked over one company; one text per violation, none when sound.
std::vector<std::string> checkInvariants(store::Connection& conn, const std::string& companyId);

}  // namespace pelor::stock
