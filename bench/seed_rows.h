#pragma once
// What the benchmark seeds share: the store they fill, the company they fill it for, and rows
// written straight into the store, in statements of many rows each and transactions of many
// statements.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "store/database.h"
#include "store/postgres_database.h"
#include "store/sqlite_database.h"

namespace pelor::bench {

// The data folder's SQLite file, or the PostgreSQL database `database` names when it is given.
inline std::unique_ptr<store::Database> openStore(const std::filesystem::path& data,
                                                  const std::string& database) {
  if (database.empty()) return std::make_unique<store::SqliteDatabase>(data / "vendalo.db", 1);
  return std::make_unique<store::PostgresDatabase>(database, 1);
}

// The company of that name and its creator's user id, when the folder holds it.
struct SeedCompany {
  std::string id, ownerUid;
};
inline std::optional<SeedCompany> companyNamed(store::Connection& conn,
                                               const std::string& name = "演示公司") {
  auto row = conn.queryOne("SELECT _id, creator_uid FROM company WHERE name = ?", {name});
  if (!row) return std::nullopt;
  return SeedCompany{row->text("_id"), row->text("creator_uid")};
}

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
