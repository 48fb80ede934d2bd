#pragma once
// The sales statistics' figures booked along a history must equal the figures booked afresh
// from the documents it left.
#include <gtest/gtest.h>

#include "reports/sales_facts.h"
#include "store/database.h"

namespace pelor::fixture {

inline void checkSalesFacts(store::Connection& conn) {
  for (const auto& c : conn.query("SELECT _id FROM company")) {
    auto company = c.text("_id");
    auto booked = reports::dumpSalesFacts(conn, company);
    conn.begin(store::Connection::TxMode::Write);
    reports::rebuildSalesFacts(conn, company);
    auto rebuilt = reports::dumpSalesFacts(conn, company);
    conn.rollback();
    EXPECT_EQ(booked, rebuilt) << "sales statistics differ from their documents in " << company;
  }
}

}  // namespace pelor::fixture
