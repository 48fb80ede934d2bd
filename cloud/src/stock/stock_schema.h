#pragma once
// The stock area's schema steps.
#include <string>
#include <vector>

#include "store/migrations.h"

namespace pelor::stock {

// The stock ledger's columns, one a line, as the goods catalogue's first step made the ledger and
// the step that keys it by document made it again.
inline constexpr const char* kStockFlowColumns = R"SQL(  company_id TEXT NOT NULL,
  stock_id TEXT NOT NULL,
  n BIGINT NOT NULL,
  stock_orders_id TEXT NOT NULL,
  stock_line_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL,
  warehouse_id TEXT NOT NULL,
  opt_type BIGINT NOT NULL,
  qty BIGINT NOT NULL,
  balance_after BIGINT NOT NULL,
  cost_price BIGINT NOT NULL,
  cost_amount BIGINT NOT NULL,
  orders_date BIGINT NOT NULL,
  reverse_of BIGINT,
  create_time BIGINT NOT NULL,
)SQL";

// This area's steps of the schema's history (app/schema.cpp puts every area's in one order).
std::vector<store::Step> schemaSteps();

}  // namespace pelor::stock
