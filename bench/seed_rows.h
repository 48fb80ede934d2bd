#pragma once
// What the benchmark seeds share: rows written straight into the store, in statements of many
// rows each and transactions of many statements.
#include <algorithm>
#include <cstdint>
#include <string>

#include "store/database.h"

namespace pelor::bench {

inline constexpr int64_t kRowsPerStatement = 400;

// `head` + `count` times `one` (a row of placeholders), each row's values from `values(i)`.
template <typename RowValues>
void bulk(store::Connection& conn, const std::string& head, const std::string& one, int64_t count,
          RowValues values) {
  for (int64_t from = 0; from < count; from += 50 * kRowsPerStatement)
    store::inTransaction(conn, store::Connection::TxMode::Write, [&] {
      for (int64_t at = from; at < std::min(count, from + 50 * kRowsPerStatement);
           at += kRowsPerStatement) {
        std::string sql = head;
        store::Params params;
        for (int64_t i = at; i < std::min(count, at + kRowsPerStatement); ++i) {
          sql += (i == at ? " " : ", ") + one;
          auto row = values(i);
          params.insert(params.end(), row.begin(), row.end());
        }
        conn.execute(sql, params);
      }
    });
}

}  // namespace pelor::bench
