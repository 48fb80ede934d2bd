#pragma once
// Statements over many rows at once: reads by an IN list of keys and multi-row INSERTs. A batch
// is cut into a few fixed sizes (256, 64, 16, 4, 1 rows or keys), so a long document costs a
// handful of statements instead of one per row, and the connections' prepared-statement caches
// hold a few shapes of each statement instead of one per batch length.
//   auto rows = bulk::queryIn(conn, "SELECT _id, name FROM goods WHERE company_id = ? AND _id",
//                             {companyId}, goodsIds);
//   bulk::insert(conn, "stock_flow", {"company_id", "stock_id", ...}, rows);
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"
#include "store/dialect.h"

namespace pelor::store::bulk {

// Rows of `head + " IN (?, …)" + tail` for every key, read in pieces sent together: `params` come
// before the keys and `tailParams` after them. Repeated keys are asked once; rows come piece by
// piece (no order across pieces: sort afterwards when it matters).
Rows queryIn(Connection& conn, const std::string& head, const Params& params,
             std::vector<std::string> keys, const std::string& tail = "",
             const Params& tailParams = {});

// The same rows handed to `each` as they are read (Connection::forEach), none kept.
void forEachIn(Connection& conn, const std::string& head, const Params& params,
               std::vector<std::string> keys, const std::string& tail,
               const std::function<void(const RowView&)>& each);

// INSERT INTO table (columns) VALUES (…), (…): each row gives one value per column. The rows'
// values are moved into the statements: pass them with std::move where the caller is done.
void insert(Connection& conn, std::string_view table, const sql::Names& columns,
            std::vector<Params> rows);
// The same, left for later (Connection::executeLater): for rows whose failure no later step of
// the call handles, so they go with the connection's next round trip.
void insertLater(Connection& conn, std::string_view table, const sql::Names& columns,
                 std::vector<Params> rows);

// The same, where a row whose `key` already exists takes the row's `updated` columns instead
// (its other columns stay). No two rows may share a key.
void upsert(Connection& conn, std::string_view table, const sql::Names& columns,
            const sql::Names& key, const sql::Names& updated, std::vector<Params> rows);

// The same, where a row whose `key` already exists adds the row's `added` columns to its own
// (running totals).
void accumulate(Connection& conn, std::string_view table, const sql::Names& columns,
                const sql::Names& key, const sql::Names& added, std::vector<Params> rows);

}  // namespace pelor::store::bulk
