#include <gtest/gtest.h>

#include "fixture.h"

using namespace pelor;
using store::Connection;

TEST(Store, MigratesOnceAndAgainWithoutHarm) {
  fixture::Fixture f;
  store::migrate(f.db);  // a restart runs it again
  auto conn = f.db.acquire();
  EXPECT_EQ(conn->queryOne("PRAGMA user_version")->integer("user_version"),
            store::latestSchemaVersion());
  EXPECT_EQ(conn->queryOne("PRAGMA journal_mode")->text("journal_mode"), "wal");
}

TEST(Store, ParametersAreDataNeverSql) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  std::string hostile = "x'); DROP TABLE user; --";
  conn->execute(
      "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
      "VALUES (?, ?, ?, ?, ?)",
      {std::string("c1"), hostile, std::string("u"), int64_t{1}, int64_t{1}});
  EXPECT_EQ(
      conn->queryOne("SELECT name FROM company WHERE _id = ?", {std::string("c1")})->text("name"),
      hostile);
  EXPECT_TRUE(conn->queryOne("SELECT COUNT(*) AS n FROM user").has_value());
}

TEST(Store, AFailedTransactionLeavesNothingBehind) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  EXPECT_THROW(store::inTransaction(*conn, Connection::TxMode::Write,
                                    [&] {
                                      conn->execute(
                                          "INSERT INTO company (_id, name, creator_uid, "
                                          "create_time, update_time) VALUES ('c', 'n', 'u', 1, 1)");
                                      throw std::runtime_error("refused");
                                    }),
               std::runtime_error);
  EXPECT_EQ(conn->queryOne("SELECT COUNT(*) AS n FROM company")->integer("n"), 0);
}

TEST(Store, ForeignKeysAreEnforced) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  EXPECT_THROW(conn->execute("INSERT INTO member (_id, company_id, create_time, update_time) "
                             "VALUES ('m', 'no-such-company', 1, 1)"),
               std::runtime_error);
}

TEST(Store, PooledConnectionsSeeEachOthersCommits) {
  fixture::Fixture f;
  auto writer = f.db.acquire();
  auto reader = f.db.acquire();
  writer->execute(
      "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
      "VALUES ('c', 'n', 'u', 1, 1)");
  EXPECT_EQ(reader->queryOne("SELECT COUNT(*) AS n FROM company")->integer("n"), 1);
}
