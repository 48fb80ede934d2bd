#pragma once
// The stock engine: the only writer of stock balances and the movement ledger. Callers hand
// it a stock document as plain values inside their own transaction; it checks the
// warehouse, numbers and stores the document, books every line (balance, cost, ledger row
// with the balance after it) and refreshes the goods' average cost.
#include <cstdint>
#include <string>
#include <vector>

#include "stock/warehouse_rights.h"
#include "store/database.h"

namespace pelor::stock {

struct MoveLine {
  std::string goodsId;  // "" → stored on the document, not booked
  std::string skuId;    // which combination of spec values, "" without specifications
  std::string goodsName;
  std::string unit;          // the line's unit
  int64_t unitScale = 1000;  // base units in one line unit, thousandths
  int64_t qty = 0;           // in the line unit, thousandths; the sign follows the document
  int64_t price = 0;         // per line unit, tenths of a fen (values inflows)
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
  bool refuseNegative = false;  // the company forbids stock below zero
  // The acting member's warehouses (WarehouseRights::of); every warehouse for the system's own
  // movements.
  WarehouseRights rights;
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

// Stores and books the document; a refusal (BizError) leaves the caller to roll back.
Booked post(store::Connection& conn, const Document& doc, int64_t nowMs);

// Refuses movements on a warehouse that is missing, deleted, disabled or locked; answers its
// name.
std::string requireOpenWarehouse(store::Connection& conn, const std::string& companyId,
                                 const std::string& warehouseId);

Balance balanceOf(store::Connection& conn, const std::string& companyId, const std::string& goodsId,
                  const std::string& skuId, const std::string& warehouseId);

}  // namespace pelor::stock
