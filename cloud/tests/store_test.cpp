#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <set>
#include <span>
#include <sstream>
#include <thread>

#include "actions/keyword_page.h"
#include "fixture.h"
#include "store/bulk.h"
#include "store/dialect.h"
#include "store/on_demand_connection.h"

using namespace pelor;
using store::Connection;

TEST(Store, MigratesOnceAndAgainWithoutHarm) {
  fixture::Fixture f;
  store::migrate(f.db, schemaSteps());  // a restart runs it again
  auto conn = f.db.acquire();
  EXPECT_EQ(store::schemaVersion(*conn), schemaSteps().back().version);
}

// The areas' lists come together in version order; a version taken twice or skipped (two
// branches that took the same number, a renumbering gone wrong) stops the start.
TEST(Store, StepsOfTheAreasRunInOneUnbrokenOrder) {
  auto versions = [](const std::vector<std::vector<int>>& areas) {
    std::vector<std::vector<store::Step>> lists;
    for (const auto& area : areas) {
      auto& list = lists.emplace_back();
      for (int v : area) list.push_back({v, {}});
    }
    std::vector<int> out;
    for (const auto& step : store::inOrder(std::move(lists))) out.push_back(step.version);
    return out;
  };
  EXPECT_EQ(versions({{1, 2, 5}, {3}, {}, {4, 6}}), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  for (const auto& bad : std::vector<std::vector<std::vector<int>>>{
           {{1, 2}, {2, 3}}, {{1, 2}, {4}}, {{2, 3}}, {{1, 1}}, {{0, 1}}})
    EXPECT_THROW(versions(bad), std::logic_error) << ::testing::PrintToString(bad);
  EXPECT_NO_THROW(schemaSteps());
}

namespace {

// What a database's schema is, one sorted line per object, as each database describes it:
// tables, columns in their order with type, default and collation, keys, indexes, triggers and
// views. Objects an extension brings along are the extension's own line.
std::string schemaText(Connection& conn) {
  const std::string sqlite =
      "SELECT type || ' ' || name || ' ON ' || tbl_name || ': ' || COALESCE(sql, '') AS line "
      "FROM sqlite_master ORDER BY line";
  const std::string postgres = R"SQL(
SELECT line FROM (
  SELECT 'extension ' || extname AS line FROM pg_extension
  UNION ALL
  SELECT 'relation ' || c.relname || ' ' || c.relkind::text || c.relpersistence::text
  FROM pg_class c
  WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p', 'v', 'm', 'S')
    AND NOT EXISTS (SELECT 1 FROM pg_depend e WHERE e.objid = c.oid AND e.deptype = 'e')
  UNION ALL
  SELECT 'column ' || c.relname || ' ' || lpad(a.attnum::text, 3, '0') || ' ' || a.attname
         || ' ' || format_type(a.atttypid, a.atttypmod)
         || CASE WHEN a.attnotnull THEN ' NOT NULL' ELSE '' END
         || COALESCE(' DEFAULT ' || pg_get_expr(d.adbin, d.adrelid), '')
         || COALESCE(' COLLATE ' || NULLIF(co.collname, 'default'), '')
  FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
  LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
  LEFT JOIN pg_collation co ON co.oid = a.attcollation
  WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p', 'v', 'm')
    AND a.attnum > 0 AND NOT a.attisdropped
    AND NOT EXISTS (SELECT 1 FROM pg_depend e WHERE e.objid = c.oid AND e.deptype = 'e')
  UNION ALL
  SELECT 'constraint ' || conrelid::regclass::text || ' ' || conname || ' '
         || pg_get_constraintdef(oid)
  FROM pg_constraint WHERE connamespace = 'public'::regnamespace
  UNION ALL
  SELECT 'index ' || indexdef FROM pg_indexes WHERE schemaname = 'public'
  UNION ALL
  SELECT 'trigger ' || pg_get_triggerdef(oid) FROM pg_trigger WHERE NOT tgisinternal
  UNION ALL
  SELECT 'view ' || viewname || ' ' || definition FROM pg_views WHERE schemaname = 'public'
  UNION ALL
  SELECT 'function ' || p.oid::regprocedure::text FROM pg_proc p
  WHERE p.pronamespace = 'public'::regnamespace
    AND NOT EXISTS (SELECT 1 FROM pg_depend e WHERE e.objid = p.oid AND e.deptype = 'e')
) objects ORDER BY line COLLATE "C")SQL";
  std::string text;
  for (auto& row : conn.query(conn.dialect() == store::Dialect::Sqlite ? sqlite : postgres))
    text += row.takeText(0) + "\n";
  return text;
}

}  // namespace

// A step on main is never edited, whichever area's file holds it: the steps up to the version
// below still build exactly the schema they built when it was the newest, on both databases.
// Later steps only add to it; this version and its files never change.
TEST(Store, ShippedStepsStillBuildTheSameSchema) {
  constexpr int kShipped = 27;
  fixture::TempDir dir;
  fixture::TestStore where{dir.path};
  auto db = where.open();
  store::migrate(*db, schemaSteps(), kShipped);
  auto conn = db->acquire();
  auto file = std::filesystem::path(PELOR_SHIPPED_SCHEMA_DIR) /
              ("v" + std::to_string(kShipped) +
               (conn->dialect() == store::Dialect::Sqlite ? ".sqlite.txt" : ".postgres.txt"));
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(schemaText(*conn), expected.str());
}

TEST(Store, ParametersAreDataNeverSql) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  std::string hostile = "x'); DROP TABLE user_account; --";
  conn->execute(
      "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
      "VALUES (?, ?, ?, ?, ?)",
      {std::string("c1"), hostile, std::string("u"), int64_t{1}, int64_t{1}});
  EXPECT_EQ(
      conn->queryOne("SELECT name FROM company WHERE _id = ?", {std::string("c1")})->text("name"),
      hostile);
  EXPECT_TRUE(conn->queryOne("SELECT COUNT(*) AS n FROM user_account").has_value());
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

namespace {

// A table "probe" keyed by company and id, with `columns` besides, searched through `index`.
void createSearchProbe(store::Connection& conn, const store::sql::SearchIndex& index,
                       const std::string& columns) {
  conn.executeScript("CREATE TABLE probe (company_id TEXT NOT NULL, _id TEXT NOT NULL, " + columns +
                     ", PRIMARY KEY (company_id, _id))");
  conn.executeScript(store::sql::createSearchIndex(index).in(conn.dialect()));
  conn.executeScript(store::sql::foldSearchIndex(index).in(conn.dialect()));
}

// The ids of company c1's probe rows that `term` finds, in id order.
std::vector<std::string> searchHits(store::Connection& conn, const store::sql::SearchIndex& index,
                                    const std::string& term) {
  auto hit = store::sql::contains(conn.dialect(), index, "p", term);
  store::Params params{std::string("c1")};
  params.insert(params.end(), hit.params.begin(), hit.params.end());
  std::vector<std::string> ids;
  for (const auto& row : conn.query(
           "SELECT p._id FROM probe p WHERE p.company_id = ? AND " + hit.sql + " ORDER BY p._id",
           params))
    ids.push_back(row.text("_id"));
  return ids;
}

}  // namespace

TEST(Store, SubstringSearchFindsTermsLiterallyIgnoringCase) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  const store::sql::SearchIndex index{"probe", {"name", "code"}};
  createSearchProbe(*conn, index, "name TEXT NOT NULL, code TEXT NOT NULL");
  const std::vector<std::array<const char*, 3>> rows = {{"a", "Red Apple 苹果", "X-100"},
                                                        {"b", "50% off_pear", "Y_200"},
                                                        {"c", "Say \"hi\"", "z"},
                                                        {"d", "Renamed later", "w"}};
  for (const auto& [id, name, code] : rows)
    conn->execute(
        store::sql::upsert("probe", {"company_id", "_id", "name", "code"}, {"company_id", "_id"}),
        {std::string("c1"), std::string(id), std::string(name), std::string(code)});
  conn->execute(
      store::sql::upsert("probe", {"company_id", "_id", "name", "code"}, {"company_id", "_id"}),
      {std::string("c1"), std::string("d"), std::string("Gone"), std::string("w")});
  conn->execute("DELETE FROM probe WHERE _id = 'c' AND name = 'nothing'");

  struct Case {
    std::string term, found;
  } cases[] = {
      {"apple", "a"},  {"APP", "a"},   {"苹果", "a"},     {"x-1", "a"},    {"50%", "b"},
      {"%", "b"},      {"_", "b"},     {"f_p", "b"},      {"\"hi\"", "c"}, {"y_2", "b"},
      {"renamed", ""}, {"gone", "d"},  {"pe", "b"},       {"zz", ""},      {"e", "abd"},
      {"", "abcd"},    {"' OR 1", ""}, {"Apple 苹", "a"},
  };
  // Control characters are dropped from a term: FTS5 refused a NUL in a phrase as syntax.
  const Case hidden[] = {
      {std::string("app\0le", 6), "a"}, {std::string(3, '\0'), "abcd"}, {"\x01pear", "b"}};
  for (const auto& set : {std::span<const Case>(cases), std::span<const Case>(hidden)})
    for (const auto& c : set) {
      std::string found;
      for (const auto& id : searchHits(*conn, index, c.term)) found += id;
      EXPECT_EQ(found, c.found) << c.term;
    }
}

// PostgreSQL compares a stored lower-cased copy with LIKE; it finds what ILIKE over the text
// itself finds, also where lower-casing is more than ASCII.
TEST(Store, FoldedSearchFindsWhatIlikeFinds) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  if (conn->dialect() != store::Dialect::Postgres) GTEST_SKIP() << "PostgreSQL's fold only";
  const store::sql::SearchIndex index{"probe", {"name"}};
  createSearchProbe(*conn, index, "name TEXT NOT NULL");
  const std::vector<std::string> names = {
      "Äpfel GRÜN", "äpfel grün", "ÉCOLE Été", "ΣΟΦΙΑ σοφία", "Straße STRASSE", "İstanbul ıi",
      "ＡＢＣ全角", "ДОМ дом",    "Ǆemal ǅ",   "康师傅 KSF",  "50% Off_x",      "mixedCase"};
  for (std::size_t i = 0; i < names.size(); ++i)
    conn->execute("INSERT INTO probe (company_id, _id, name) VALUES ('c1', ?, ?)",
                  {"p" + std::to_string(i), names[i]});
  const std::vector<std::string> terms = {
      "äpf", "ÄPF",    "grün",  "GRÜN", "écol",   "ÉTÉ",  "σοφ",    "ΣΟΦΙΑ", "ßE",
      "SS",  "straße", "istan", "İst",  "ıi",     "ＡＢ", "ａｂｃ", "дом",   "ДОМ",
      "ǆem", "ǅ",      "ksf",   "KSF",  "康师傅", "0% o", "f_X",    "dCas",  "zzz"};
  for (const auto& term : terms) {
    std::string like = "%";
    for (char c : term) {
      if (c == '%' || c == '_' || c == '\\') like += '\\';
      like += c;
    }
    std::vector<std::string> expected;
    for (const auto& row :
         conn->query("SELECT p._id FROM probe p WHERE p.company_id = 'c1' AND p.name ILIKE ? "
                     "ESCAPE '\\' ORDER BY p._id",
                     {like + "%"}))
      expected.push_back(row.text("_id"));
    EXPECT_EQ(searchHits(*conn, index, term), expected) << term;
  }
  EXPECT_EQ(searchHits(*conn, index, "ÄPF"), (std::vector<std::string>{"p0", "p1"}));
}

// An import merges the search index: the rows of several transactions, some since renamed or
// deleted, are found by the same terms before and after (SQLite then holds one segment).
TEST(Store, MergingTheSearchIndexKeepsEveryHit) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  const store::sql::SearchIndex index{"probe", {"name"}};
  createSearchProbe(*conn, index, "name TEXT NOT NULL");
  for (int batch = 0; batch < 6; ++batch)
    store::inTransaction(*conn, Connection::TxMode::Write, [&] {
      for (int i = 0; i < 50; ++i)
        conn->execute("INSERT INTO probe (company_id, _id, name) VALUES ('c1', ?, ?)",
                      {"p" + std::to_string(batch * 50 + i),
                       std::string(batch % 2 ? "康师傅方便面 " : "统一绿茶 ") + std::to_string(i)});
    });
  conn->execute("UPDATE probe SET name = 'renamed' WHERE _id IN ('p3', 'p60')");
  conn->execute("DELETE FROM probe WHERE _id IN ('p4', 'p61')");
  auto hits = [&](const std::string& term) { return searchHits(*conn, index, term); };
  const std::vector<std::string> terms = {"方便面", "绿茶 1", "renamed", "师傅方便面 4", "乌龙"};
  std::vector<std::vector<std::string>> before;
  for (const auto& term : terms) before.push_back(hits(term));
  EXPECT_EQ(before[0].size(), 148u);
  store::sql::mergeSearchIndex(*conn, index);
  for (std::size_t i = 0; i < terms.size(); ++i) EXPECT_EQ(hits(terms[i]), before[i]) << terms[i];
  if (conn->dialect() == store::Dialect::Sqlite) {
    auto segments = conn->queryOne("SELECT COUNT(DISTINCT segid) AS n FROM probe_search_idx");
    EXPECT_EQ(segments->integer("n"), 1);
  }
}

// A keyword page holds the same ids, in the same order, as the database's own ORDER BY and
// LIMIT would give: ties on the time are broken by the id's bytes, other companies' and
// unmatched rows never count, and past the bound of hits the database pages instead.
TEST(Store, KeywordPagesMatchTheDatabasesOrder) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  const store::sql::SearchIndex index{"probe", {"name"}};
  createSearchProbe(*conn, index, "name TEXT NOT NULL, create_time BIGINT NOT NULL");
  auto add = [&](const std::string& company, const std::string& id, const std::string& name,
                 int64_t time) {
    conn->execute("INSERT INTO probe (company_id, _id, name, create_time) VALUES (?, ?, ?, ?)",
                  {company, id, name, time});
  };
  for (const auto* id : {"a1", "B1", "a10", "a2", "b", "A", "_z", "9"}) add("c1", id, "苹果汁", 7);
  add("c1", "late", "苹果汁", 9);
  add("c1", "early", "苹果汁", 1);
  add("c1", "other", "梨", 8);
  add("c2", "zz", "苹果汁", 8);
  // Past the bound: 5,100 more hits with few distinct times.
  conn->execute(
      "INSERT INTO probe (company_id, _id, name, create_time) WITH RECURSIVE n(i) AS (SELECT 1 "
      "UNION ALL SELECT i + 1 FROM n WHERE i < 5100) SELECT 'c3', 'id' || i, '苹果酱', i % 7 "
      "FROM n");
  struct Case {
    std::string company, term;
    actions::Paging page;
  } cases[] = {{"c1", "苹果汁", {1, 4}},  {"c1", "苹果汁", {2, 4}},    {"c1", "苹果汁", {3, 4}},
               {"c1", "苹果汁", {4, 4}},  {"c1", "果汁", {1, 50}},     {"c1", "西瓜", {1, 10}},
               {"c3", "苹果酱", {1, 20}}, {"c3", "苹果酱", {200, 20}}, {"c3", "苹果酱", {300, 20}}};
  for (const auto& c : cases) {
    auto source = store::sql::searchFrom(conn->dialect(), index, "p", c.term);
    auto from = " FROM " + source.from + " WHERE p.company_id = ?" + source.condition.sql;
    store::Params params{c.company};
    params.insert(params.end(), source.condition.params.begin(), source.condition.params.end());
    auto page = actions::keywordPage(*conn, "p", from, params, c.page);
    auto paged = params;
    paged.insert(paged.end(), {c.page.pageSize, c.page.offset()});
    std::vector<std::string> expected;
    for (const auto& r : conn->query(
             "SELECT p._id" + from + " ORDER BY p.create_time DESC, p._id DESC LIMIT ? OFFSET ?",
             paged))
      expected.push_back(r.text("_id"));
    EXPECT_EQ(page.ids, expected) << c.company << " " << c.page.pageNo;
    EXPECT_EQ(page.total, conn->queryOne("SELECT COUNT(*) AS n" + from, params)->integer("n"))
        << c.company;
  }
}

TEST(Store, StreamedRowsReadAsQueriedRows) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  const std::string sql =
      "SELECT 'a' || i AS t, i * 10 AS n, NULL AS z, i > 2 AS b FROM (SELECT 1 AS i UNION ALL "
      "SELECT 2 "
      "UNION ALL SELECT 3) AS s WHERE i >= ? ORDER BY i";
  std::vector<std::string> seen;
  conn->forEach(sql, {int64_t{2}}, [&](const store::RowView& row) {
    seen.push_back(std::string(row.textAt(0)) + "/" + std::string(row.textAt(1)) + "/" +
                   std::to_string(row.integerAt(1)) + "/" + std::string(row.textAt(2)) + "/" +
                   std::to_string(row.integerAt(2)) + "/" + std::to_string(row.integerAt(3)));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a2/20/20//0/0", "a3/30/30//0/1"}));
  EXPECT_THROW(conn->forEach("SELECT * FROM no_such_table", {}, [](const store::RowView&) {}),
               std::runtime_error);
}

TEST(Store, UpsertAndReturningReadTheSameOnBothDatabases) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  auto put = store::sql::upsert("captcha", {"device_id", "scene", "code", "expires"},
                                {"device_id", "scene"});
  auto keepFirst = store::sql::insertIfAbsent("captcha", {"device_id", "scene", "code", "expires"},
                                              {"device_id", "scene"});
  store::Params first{std::string("d"), std::string("s"), std::string("one"), int64_t{1}};
  store::Params second{std::string("d"), std::string("s"), std::string("two"), int64_t{2}};
  auto written = conn->queryOne(store::sql::returning(put, {"code", "expires"}), first);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->text("code"), "one");
  EXPECT_EQ(conn->execute(keepFirst, second), 0);
  EXPECT_EQ(conn->queryOne(store::sql::returning(put, {"code"}), second)->text("code"), "two");
  auto row = conn->queryOne("SELECT code, expires FROM captcha");
  EXPECT_EQ(row->text("code"), "two");
  EXPECT_EQ(row->integer("expires"), 2);
}

TEST(Store, SessionsBelongToExistingAccounts) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  EXPECT_THROW(conn->execute("INSERT INTO session (token_hash, user_id, expires, create_time) "
                             "VALUES ('t', 'no-such-user', 1, 1)"),
               std::runtime_error);
}

// A connection goes back to the pool with nothing open: the next borrower starts clean.
TEST(Store, ALeaseEndsWhateverTransactionItLeftOpen) {
  fixture::Fixture f;
  {
    auto conn = f.db.acquire();
    conn->begin(Connection::TxMode::Write);
    conn->execute(
        "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
        "VALUES ('c', 'n', 'u', 1, 1)");
    EXPECT_THROW(conn->execute("INSERT INTO no_such_table VALUES (1)"), std::runtime_error);
  }
  auto conn = f.db.acquire();
  store::inTransaction(*conn, Connection::TxMode::Write, [&] {
    conn->execute(
        "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
        "VALUES ('d', 'n', 'u', 1, 1)");
  });
  EXPECT_EQ(conn->queryOne("SELECT COUNT(*) AS n FROM company")->integer("n"), 1);
}

// Committing after a statement failed must not report success for writes that are gone.
TEST(Store, ACommitAfterAFailedStatementNeverClaimsSuccess) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  conn->begin(Connection::TxMode::Write);
  conn->execute(
      "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
      "VALUES ('c', 'n', 'u', 1, 1)");
  EXPECT_THROW(conn->execute("INSERT INTO company (_id) VALUES ('c')"), std::runtime_error);
  bool committed = true;
  try {
    conn->commit();
  } catch (const std::runtime_error&) {
    committed = false;
    conn->rollback();
  }
  EXPECT_EQ(conn->queryOne("SELECT COUNT(*) AS n FROM company")->integer("n"), committed ? 1 : 0);
}

// Multi-row inserts go in fixed-size pieces; a key broken on a later row fails the call, and the
// transaction around it, rolled back, keeps none of the rows before it.
TEST(Store, BulkInsertsWriteEveryRowOrFailWithTheirTransaction) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  auto companies = [](std::size_t n, std::size_t repeatAt) {
    std::vector<store::Params> rows;
    for (std::size_t i = 0; i < n; ++i)
      rows.push_back({"c" + std::to_string(i == repeatAt ? 0 : i), std::string("n"),
                      std::string("u"), int64_t{1}, int64_t{1}});
    return rows;
  };
  const store::sql::Names columns = {"_id", "name", "creator_uid", "create_time", "update_time"};
  auto count = [&] { return conn->queryOne("SELECT COUNT(*) AS n FROM company")->integer("n"); };
  EXPECT_THROW(store::inTransaction(
                   *conn, Connection::TxMode::Write,
                   [&] { store::bulk::insert(*conn, "company", columns, companies(300, 290)); }),
               std::runtime_error);
  EXPECT_EQ(count(), 0);
  store::inTransaction(*conn, Connection::TxMode::Write, [&] {
    store::bulk::insert(*conn, "company", columns, companies(300, 300));
  });
  EXPECT_EQ(count(), 300);
}

// Reads sent together answer each its own rows, in the order given, also as a transaction's
// first statements; a key list longer than one piece reads every key once.
TEST(Store, ReadsSentTogetherAnswerEachTheirOwnRows) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  std::vector<store::Params> rows;
  // Keys are data, whatever characters they hold.
  std::vector<std::string> keys{"missing", R"(q"u\o{t,e}')"};
  rows.push_back({keys[1], std::string("odd"), std::string("u"), int64_t{1}, int64_t{1}});
  for (int i = 0; i < 300; ++i) {
    rows.push_back({"c" + std::to_string(i), "n" + std::to_string(i), std::string("u"), int64_t{1},
                    int64_t{1}});
    keys.push_back("c" + std::to_string(i % 290));  // ten asked twice, ten not at all
  }
  store::bulk::insert(*conn, "company",
                      {"_id", "name", "creator_uid", "create_time", "update_time"},
                      std::move(rows));
  store::inTransaction(*conn, Connection::TxMode::Read, [&] {
    auto answers = conn->queryAll({{"SELECT name FROM company WHERE _id = ?", {std::string("c7")}},
                                   {"SELECT COUNT(*) AS n FROM company", {}},
                                   {"SELECT name FROM company WHERE _id = ?", {std::string("x")}}});
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_EQ(answers[0].size(), 1u);
    EXPECT_EQ(answers[0][0].text("name"), "n7");
    EXPECT_EQ(answers[1].at(0).integer("n"), 301);
    EXPECT_TRUE(answers[2].empty());
    auto found = store::bulk::queryIn(*conn, "SELECT _id FROM company WHERE _id", {}, keys);
    std::set<std::string> ids;
    for (const auto& r : found) ids.insert(r.text("_id"));
    EXPECT_EQ(found.size(), 291u);
    EXPECT_EQ(ids.size(), 291u);
    EXPECT_EQ(ids.count(keys[1]), 1u);
  });
}

// The transaction's first statement carries its start on PostgreSQL. Whichever way that
// statement fails, the transaction ends on rollback and the connection goes on as new.
TEST(Store, ATransactionWhoseFirstStatementFailsEndsCleanly) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  const std::string duplicate =
      "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
      "VALUES ('c', 'n', 'u', 1, 1)";
  conn->execute(duplicate);
  const std::pair<const char*, std::function<void()>> firstStatements[] = {
      {"query", [&] { conn->query("SELECT no_such_column FROM company"); }},
      {"execute", [&] { conn->execute(duplicate); }},
      {"batch",
       [&] {
         conn->executeAll({{"UPDATE company SET name = 'gone'", {}}, {duplicate, {}}});
       }},
      {"reads sent together",
       [&] {
         conn->queryAll({{"SELECT name FROM company", {}}, {"SELECT nothing FROM company", {}}});
       }},
  };
  for (const auto& [name, fail] : firstStatements) {
    conn->begin(Connection::TxMode::Write);
    EXPECT_THROW(fail(), std::runtime_error) << name;
    conn->rollback();
    EXPECT_EQ(
        conn->queryOne("SELECT COUNT(*) AS n FROM company WHERE name <> 'gone'")->integer("n"), 1)
        << name;
    store::inTransaction(*conn, Connection::TxMode::Write, [&] {
      conn->execute("UPDATE company SET name = ?", {std::string(name)});
    });
    auto other = f.db.acquire();
    EXPECT_EQ(other->queryOne("SELECT name FROM company")->text("name"), name);
  }
}

// A connection lost between statements sent together must say so, and is never lent again:
// answers left unread on it would otherwise answer the next caller's statements.
TEST(Store, ABatchOnALostConnectionIsUnavailable) {
  fixture::Fixture f;
  if (f.db.dialect() != store::Dialect::Postgres) GTEST_SKIP() << "SQLite has no connection";
  auto observer = f.db.acquire();
  {
    auto conn = f.db.acquire();
    auto pid = conn->queryOne("SELECT pg_backend_pid() AS pid")->integer("pid");
    observer->queryOne("SELECT pg_terminate_backend(?) AS x", {pid});
    auto alive = [&] {
      return observer->queryOne("SELECT COUNT(*) AS n FROM pg_stat_activity WHERE pid = ?", {pid})
                 ->integer("n") > 0;
    };
    for (int i = 0; i < 200 && alive(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    conn->begin(Connection::TxMode::Write);
    const std::string insert =
        "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
        "VALUES (?, 'n', 'u', 1, 1)";
    EXPECT_THROW(conn->executeAll({{insert, {std::string("a")}}, {insert, {std::string("b")}}}),
                 store::Unavailable);
    EXPECT_FALSE(conn->healthy());
  }
  auto conn = f.db.acquire();
  EXPECT_TRUE(conn->healthy());
  EXPECT_EQ(conn->queryOne("SELECT COUNT(*) AS n FROM company")->integer("n"), 0);
}

// A read transaction's end may travel with the connection's next statement: whatever comes
// next on the connection, it runs after that end and sees what others committed meanwhile.
TEST(Store, WhateverFollowsAReadTransactionRunsAfterItsEnd) {
  fixture::Fixture f;
  auto other = f.db.acquire();
  int added = 0;
  auto addCompany = [&] {
    other->execute(
        "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
        "VALUES (?, 'n', 'u', 1, 1)",
        {"c" + std::to_string(++added)});
  };
  auto count = [](Connection& conn) {
    return conn.queryOne("SELECT COUNT(*) AS n FROM company")->integer("n");
  };
  const std::vector<std::pair<std::string, std::function<int64_t(Connection&)>>> nexts = {
      {"a read",
       [&](Connection& c) {
         return store::inTransaction(c, Connection::TxMode::Read, [&] { return count(c); });
       }},
      {"a statement on its own", count},
      {"a statement not run before",
       [](Connection& c) {
         return c.queryOne("SELECT COUNT(*) AS n FROM company WHERE name <> 'x'")->integer("n");
       }},
      {"a write of several statements",
       [&](Connection& c) {
         store::inTransaction(c, Connection::TxMode::Write, [&] {
           c.executeAll({{"UPDATE company SET name = 'n' WHERE _id = ?", {std::string("c1")}},
                         {"UPDATE company SET name = 'n' WHERE _id = ?", {std::string("c2")}}});
         });
         return count(c);
       }},
      {"a script",
       [&](Connection& c) {
         c.executeScript("UPDATE company SET name = 'n' WHERE _id = 'c1'");
         return count(c);
       }},
      {"a rollback and queue keys",
       [&](Connection& c) {
         c.rollback();
         store::KeyLocks locks(c, {store::lockKey("probe")});
         return count(c);
       }},
  };
  auto conn = f.db.acquire();
  for (const auto& [name, next] : nexts) {
    int64_t before =
        store::inTransaction(*conn, Connection::TxMode::Read, [&] { return count(*conn); });
    addCompany();
    EXPECT_EQ(next(*conn), before + 1) << name;
    EXPECT_TRUE(conn->healthy()) << name;
  }
}

// A statement left for later runs before whatever follows it on the connection, and goes or
// stays with its transaction; its failure fails the transaction.
TEST(Store, AStatementLeftForLaterRunsInItsPlace) {
  fixture::Fixture f;
  const std::string insert =
      "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
      "VALUES (?, 'n', 'u', 1, 1)";
  auto names = [](Connection& conn) {
    std::string out;
    for (const auto& row : conn.query("SELECT _id FROM company ORDER BY _id"))
      out += row.text("_id");
    return out;
  };
  auto conn = f.db.acquire();
  auto other = f.db.acquire();

  conn->begin(Connection::TxMode::Write);
  conn->executeLater(insert, {std::string("a")});
  EXPECT_EQ(names(*conn), "a");  // the next statement sees it
  conn->executeLater(insert, {std::string("b")});
  conn->commit();
  EXPECT_EQ(names(*other), "ab");

  conn->begin(Connection::TxMode::Write);
  conn->executeLater(insert, {std::string("c")});
  conn->rollback();
  EXPECT_EQ(names(*conn), "ab");

  // A failure comes at the latest from the commit, and keeps nothing of the transaction.
  conn->begin(Connection::TxMode::Write);
  conn->execute(insert, {std::string("d")});
  EXPECT_ANY_THROW({
    conn->executeLater(insert, {std::string("a")});
    conn->commit();
  });
  conn->rollback();
  EXPECT_EQ(names(*other), "ab");

  // Outside a transaction nothing may drop it.
  {
    auto once = f.db.acquire();
    once->executeLater(insert, {std::string("e")});
  }
  EXPECT_EQ(names(*other), "abe");
}

// A read sent ahead answers its query as the query would have: once, with the rows of its own
// parameters, and after a write in between or past its transaction with what is stored then. A
// failing one fails the transaction.
TEST(Store, AReadSentAheadAnswersAsItsQueryWould) {
  fixture::Fixture f;
  const std::string insert =
      "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
      "VALUES (?, ?, 'u', 1, 1)";
  const std::string read = "SELECT name FROM company WHERE _id = ?";
  auto conn = f.db.acquire();
  auto other = f.db.acquire();
  auto name = [&](const char* id) {
    auto r = conn->queryOne(read, {std::string(id)});
    return r ? r->text("name") : "-";
  };
  conn->execute(insert, {std::string("a"), std::string("first")});
  store::inTransaction(*conn, Connection::TxMode::Write, [&] {
    conn->readAhead({{read, {std::string("a")}}, {read, {std::string("b")}}});
    EXPECT_EQ(conn->query("SELECT COUNT(*) AS n FROM company").at(0).integer("n"), 1);
    EXPECT_EQ(name("b"), "-");
    EXPECT_EQ(name("a"), "first");
    EXPECT_EQ(name("a"), "first");
    conn->readAhead({{read, {std::string("b")}}});
    conn->executeLater(insert, {std::string("b"), std::string("second")});
    EXPECT_EQ(name("b"), "second");
    conn->readAhead({{read, {std::string("a")}}});
    EXPECT_EQ(conn->query("SELECT COUNT(*) AS n FROM company").at(0).integer("n"), 2);
    conn->execute("UPDATE company SET name = 'changed' WHERE _id = ?", {std::string("a")});
    EXPECT_EQ(name("a"), "changed");
    conn->readAhead({{read, {std::string("a")}}});
    conn->query("SELECT COUNT(*) AS n FROM company");
  });
  other->execute("UPDATE company SET name = 'by another' WHERE _id = ?", {std::string("a")});
  EXPECT_EQ(name("a"), "by another");
  EXPECT_ANY_THROW(store::inTransaction(*conn, Connection::TxMode::Write, [&] {
    conn->execute("UPDATE company SET name = 'lost' WHERE _id = ?", {std::string("a")});
    conn->readAhead({{"SELECT nothing FROM company", {}}});
    conn->query("SELECT nothing FROM company");
  }));
  EXPECT_EQ(name("a"), "by another");
  EXPECT_TRUE(conn->healthy());
}

// Rows read ahead answer forEach and queryAll as they answer query(): a batch of which some
// were read ahead, and one already answered, answers each statement in its place.
TEST(Store, ReadsSentAheadAnswerEveryWayOfReading) {
  fixture::Fixture f;
  auto conn = f.db.acquire();
  for (std::string id : {"a", "b", "c"})
    conn->execute(
        "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
        "VALUES (?, ?, 'u', 1, 1)",
        {id, "name " + id});
  const std::string read = "SELECT name FROM company WHERE _id = ?";
  auto of = [&](std::string id) { return store::Statement{read, {std::move(id)}}; };
  store::inTransaction(*conn, Connection::TxMode::Read, [&] {
    conn->readAhead({of("a"), of("b"), of("c")});
    std::string seen;
    conn->forEach(read, {std::string("b")},
                  [&](const store::RowView& r) { seen += std::string(r.textAt(0)) + ";"; });
    EXPECT_EQ(seen, "name b;");
    std::vector<std::string> names;
    for (const auto& rows : conn->queryAll({of("c"), of("x"), of("a"), of("b")}))
      names.push_back(rows.empty() ? "-" : rows.front().text("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"name c", "-", "name a", "name b"}));
  });
}

// A plan setting sent ahead with the reads it is for holds for them and for what follows it,
// whether it ran before the caller asked for it or not; a setting asked for later wins.
TEST(Store, APlanSettingReadAheadHoldsLikeOneSentLater) {
  fixture::Fixture f;
  if (f.db.dialect() != store::Dialect::Postgres) GTEST_SKIP() << "SQLite plans every statement";
  auto conn = f.db.acquire();
  const store::Statement mode{"SELECT current_setting('plan_cache_mode') AS mode", {}};
  auto modeNow = [&] { return conn->queryOne(mode.sql)->text("mode"); };
  for (bool sentBeforeAsked : {true, false}) {
    store::inTransaction(*conn, Connection::TxMode::Read, [&] {
      conn->readAhead({store::sql::planOnceStatement(), mode});
      if (sentBeforeAsked) conn->queryOne("SELECT 1 AS one");
      store::sql::planOnce(*conn);
      EXPECT_EQ(modeNow(), "force_generic_plan") << sentBeforeAsked;
      store::sql::planForTheirValues(*conn);
      EXPECT_EQ(modeNow(), "force_custom_plan") << sentBeforeAsked;
    });
    EXPECT_EQ(modeNow(), "auto") << "a setting of the transaction outlived it";
  }
}

// Statements run ahead answer the transaction's own statements of the same text and parameters
// as running them there would have, once: a write expected ahead is not run a second time, and
// what was read after it sees it.
// A company named 'n' of the id bound.
const std::string kInsertCompany =
    "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
    "VALUES (?, 'n', 'u', 1, 1)";

TEST(Store, StatementsRunAheadAnswerTheTransactionsOwnOnce) {
  fixture::Fixture f;
  const auto& insert = kInsertCompany;
  const std::string rename = "UPDATE company SET name = name || '+' WHERE _id = ?";
  const std::string count = "SELECT COUNT(*) AS n FROM company";
  const std::string name = "SELECT name FROM company WHERE _id = ?";
  auto conn = f.db.acquire();
  const store::Params a{std::string("a")};
  store::inTransaction(*conn, Connection::TxMode::Write, [&] {
    conn->runAhead({{{insert, a}, true}, {{count, {}}}, {{rename, a}, true}, {{name, a}}});
    EXPECT_EQ(conn->execute(insert, a), 1);
    EXPECT_EQ(conn->queryOne(count)->integer("n"), 1);
    EXPECT_EQ(conn->execute(rename, a), 1);
    EXPECT_EQ(conn->queryOne(name, a)->text("name"), "n+");
    EXPECT_EQ(conn->execute(rename, a), 1) << "a second run runs";
  });
  EXPECT_EQ(f.db.acquire()->queryOne(name, a)->text("name"), "n++");
}

// A write transaction that does not run the writes expected of it, in their order, cannot be
// committed: it fails as a collision (Mispredicted), keeping nothing, and the connection serves
// on. SQLite runs every statement when asked: nothing is expected there.
TEST(Store, ATransactionRunningOtherWritesThanExpectedIsNotCommitted) {
  fixture::Fixture f;
  if (f.db.dialect() != store::Dialect::Postgres) GTEST_SKIP() << "SQLite runs nothing ahead";
  const auto& insert = kInsertCompany;
  auto id = [](const char* v) { return store::Params{std::string(v)}; };
  auto conn = f.db.acquire();
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"commits before the expected writes", [] {}},
      {"runs the second expected write first", [&] { conn->execute(insert, id("b")); }},
      {"runs a write not expected", [&] { conn->execute(insert, id("c")); }},
      {"leaves a write not expected for later", [&] { conn->executeLater(insert, id("c")); }},
      {"runs writes not expected together",
       [&] {
         conn->executeAll({{insert, id("c")}});
       }},
  };
  for (const auto& [what, run] : cases) {
    conn->begin(Connection::TxMode::Write);
    conn->runAhead({{{insert, id("a")}, true}, {{insert, id("b")}, true}});
    conn->queryOne("SELECT 1 AS x");  // they have run
    EXPECT_THROW(
        {
          run();
          conn->commit();
        },
        store::Mispredicted)
        << what;
    conn->rollback();
    EXPECT_EQ(conn->queryOne("SELECT COUNT(*) AS n FROM company")->integer("n"), 0) << what;
  }
  EXPECT_TRUE(conn->healthy());
}

// The same end, sent on a connection that is lost before its next statement.
TEST(Store, AConnectionLostAfterAReadIsUnavailableAndNotLentAgain) {
  fixture::Fixture f;
  if (f.db.dialect() != store::Dialect::Postgres) GTEST_SKIP() << "SQLite has no connection";
  auto observer = f.db.acquire();
  {
    auto conn = f.db.acquire();
    auto pid = store::inTransaction(*conn, Connection::TxMode::Read, [&] {
      return conn->queryOne("SELECT pg_backend_pid() AS pid")->integer("pid");
    });
    observer->queryOne("SELECT pg_terminate_backend(?) AS x", {pid});
    auto alive = [&] {
      return observer->queryOne("SELECT COUNT(*) AS n FROM pg_stat_activity WHERE pid = ?", {pid})
                 ->integer("n") > 0;
    };
    for (int i = 0; i < 200 && alive(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_THROW(conn->queryOne("SELECT COUNT(*) AS n FROM company"), store::Unavailable);
    EXPECT_FALSE(conn->healthy());
  }
  auto conn = f.db.acquire();
  EXPECT_EQ(conn->queryOne("SELECT COUNT(*) AS n FROM company")->integer("n"), 0);
}

// Each SQLite pool lends a bounded number of connections: a caller waits for one to come back
// and hears "busy" when none does in time; readers never wait for writers' connections.
TEST(SqlitePool, CallersWaitForAFreeConnectionThenHearBusy) {
  fixture::TempDir dir;
  store::SqliteDatabase db(dir.path / "vendalo.db", 1, std::chrono::milliseconds(200));
  store::migrate(db, schemaSteps());
  db.warmUp();
  auto writer = db.acquire();
  writer->begin(Connection::TxMode::Write);
  EXPECT_EQ(db.acquireReader()->queryOne("SELECT COUNT(*) AS n FROM company")->integer("n"), 0);
  EXPECT_THROW(db.acquire(), store::Busy);

  std::thread giveBack([&, lease = std::move(writer)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lease->commit();
  });
  auto next = db.acquire();  // handed the connection the thread gives back
  giveBack.join();
  EXPECT_TRUE(next->queryOne("SELECT 1 AS x").has_value());
}

// Slow work between the steps of a call holds no connection: one is borrowed per statement and
// held only for a transaction, and given back however the transaction ends.
TEST(SqlitePool, AnOnDemandConnectionHoldsOneOnlyInATransaction) {
  fixture::TempDir dir;
  store::SqliteDatabase db(dir.path / "vendalo.db", 1, std::chrono::milliseconds(100));
  store::migrate(db, schemaSteps());
  auto bothFree = [&] { return db.acquire()->healthy() && db.acquireReader()->healthy(); };
  auto companies = [&] {
    return db.acquireReader()->queryOne("SELECT COUNT(*) AS n FROM company")->integer("n");
  };
  auto insert = [](Connection& conn, const char* id) {
    conn.execute(
        "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
        "VALUES (?, 'n', 'u', 1, 1)",
        {std::string(id)});
  };
  store::OnDemandConnection conn(db);
  insert(conn, "a");
  EXPECT_TRUE(conn.queryOne("SELECT 1 AS x").has_value());
  EXPECT_TRUE(bothFree());

  conn.begin(Connection::TxMode::Write);
  insert(conn, "b");
  EXPECT_THROW(db.acquire(), store::Busy);
  EXPECT_EQ(companies(), 1);  // readers are not held, and do not see the open transaction
  conn.commit();
  EXPECT_TRUE(bothFree());
  EXPECT_EQ(companies(), 2);

  conn.begin(Connection::TxMode::Write);
  insert(conn, "c");
  EXPECT_THROW(insert(conn, "c"), std::runtime_error);
  conn.rollback();
  EXPECT_TRUE(bothFree());
  EXPECT_EQ(companies(), 2);
}

// Write transactions of every pooled connection share one handle: each starts clean however the
// one before it ended, and sees what other connections and other processes committed since.
TEST(SqlitePool, WriteTransactionsStartCleanAndSeeEveryCommit) {
  fixture::TempDir dir;
  store::SqliteDatabase db(dir.path / "vendalo.db", 4);
  store::migrate(db, schemaSteps());
  auto insert = [](Connection& conn, const std::string& id) {
    conn.execute(
        "INSERT INTO company (_id, name, creator_uid, create_time, update_time) "
        "VALUES (?, 'n', 'u', 1, 1)",
        {id});
  };
  auto names = [](Connection& conn) {
    std::string out;
    for (const auto& r : conn.query("SELECT _id FROM company ORDER BY _id")) out += r.text("_id");
    return out;
  };
  auto a = db.acquire();
  auto b = db.acquire();
  store::inTransaction(*a, Connection::TxMode::Write, [&] { insert(*a, "a"); });
  {
    auto left = db.acquire();  // given back mid-transaction
    left->begin(Connection::TxMode::Write);
    insert(*left, "x");
  }
  b->begin(Connection::TxMode::Write);
  insert(*b, "b");
  b->rollback();
  store::SqliteDatabase other(dir.path / "vendalo.db", 1);  // as another process would
  auto elsewhere = other.acquire();
  store::inTransaction(*elsewhere, Connection::TxMode::Write, [&] { insert(*elsewhere, "o"); });
  EXPECT_EQ(store::inTransaction(*b, Connection::TxMode::Write,
                                 [&] {
                                   insert(*b, "c");
                                   return names(*b);
                                 }),
            "aco");
  EXPECT_EQ(names(*db.acquireReader()), "aco");
}

// The step that re-keys the stock ledger by document carries every movement over unchanged,
// and the new key still refuses a second movement with a record's number in one document.
TEST(Store, ReKeyingTheStockLedgerKeepsEveryMovement) {
  constexpr int kBeforeReKey = 22;
  fixture::TempDir dir;
  fixture::TestStore where{dir.path};
  auto db = where.open();
  store::migrate(*db, schemaSteps(), kBeforeReKey);
  const std::string insert =
      "INSERT INTO stock_flow (company_id, stock_id, n, stock_orders_id, stock_line_id, "
      "goods_id, sku_id, warehouse_id, opt_type, qty, balance_after, cost_price, cost_amount, "
      "orders_date, reverse_of, create_time) VALUES (?, ?, ?, ?, ?, 'g', '', 'w', ?, ?, ?, 7, "
      "?, 5, ?, ?)";
  const std::vector<store::Params> flows = {
      {std::string("c1"), std::string("s1"), int64_t{1}, std::string("o1"), std::string("l1"),
       int64_t{9}, int64_t{3000}, int64_t{3000}, int64_t{21}, nullptr, int64_t{100}},
      {std::string("c1"), std::string("s2"), int64_t{1}, std::string("o1"), std::string("l2"),
       int64_t{9}, int64_t{-1000}, int64_t{-1000}, int64_t{-7}, nullptr, int64_t{100}},
      {std::string("c1"), std::string("s1"), int64_t{2}, std::string("o1"), std::string("l1"),
       int64_t{9}, int64_t{-3000}, int64_t{0}, int64_t{-21}, int64_t{1}, int64_t{200}},
      {std::string("c2"), std::string("s1"), int64_t{1}, std::string("o2"), std::string("l3"),
       int64_t{-2}, int64_t{-500}, int64_t{-500}, int64_t{0}, nullptr, int64_t{300}}};
  const std::string all = "SELECT * FROM stock_flow ORDER BY company_id, stock_id, n";
  store::Rows before;
  {
    auto conn = db->acquire();
    for (const auto& flow : flows) conn->execute(insert, flow);
    before = conn->query(all);
  }

  store::migrate(*db, schemaSteps());
  auto conn = db->acquire();
  auto after = conn->query(all);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    for (const char* column :
         {"company_id", "stock_id", "n", "stock_orders_id", "stock_line_id", "goods_id", "sku_id",
          "warehouse_id", "opt_type", "qty", "balance_after", "cost_price", "cost_amount",
          "orders_date", "reverse_of", "create_time"})
      EXPECT_EQ(after[i].text(column), before[i].text(column)) << i << " " << column;
  EXPECT_TRUE(after[2].isNull("reverse_of"));
  EXPECT_THROW(conn->execute(insert, flows[0]), std::runtime_error);
}

// A queue key must never outlive its holder, however the holder ends: otherwise every later
// save of that company's counter would wait for nobody. SQLite takes no keys. Only this test's
// database is looked at: the other suites run beside it on the same cluster.
// Two writes side by side, each reading its company's rows in a scan of a whole table (as a
// planner reads a table it knows to be small) and then changing one, the first committing before
// the second writes. Serializable checks lock what a scan reads as the whole table: another
// company's change collides there. A write in its company's turn collides only where another
// changed a row it changes too.
TEST(Store, AWriteInItsTurnCollidesOnlyWithChangesOfItsOwnRows) {
  fixture::Fixture f;
  if (f.db.dialect() != store::Dialect::Postgres) GTEST_SKIP() << "SQLite runs one write at once";
  f.db.acquire()->executeScript(
      "CREATE TABLE tally (company_id TEXT NOT NULL, _id TEXT NOT NULL, n BIGINT NOT NULL, "
      "PRIMARY KEY (company_id, _id)); INSERT INTO tally VALUES ('a', 'x', 0), ('a', 'y', 0), "
      "('b', 'x', 0), ('b', 'y', 0)");
  using Mode = Connection::TxMode;
  struct Case {
    const char* what;
    Mode mode;
    const char* secondCompany;
    bool collides;
  } cases[] = {
      {"serializable, another company", Mode::Write, "b", true},
      {"in the turn, another company", Mode::Turn, "b", false},
      {"in the turn, the same row", Mode::Turn, "a", true},
  };
  auto scan = [](Connection& conn, const char* company) {
    conn.queryOne("SELECT SUM(CASE WHEN company_id = ? THEN n END) AS s FROM tally",
                  {std::string(company)});
  };
  auto change = [](Connection& conn, const char* company) {
    conn.execute("UPDATE tally SET n = n + 1 WHERE company_id = ? AND _id = 'x'",
                 {std::string(company)});
  };
  for (const auto& c : cases) {
    auto first = f.db.acquire(), second = f.db.acquire();
    first->begin(c.mode);
    second->begin(c.mode);
    scan(*first, "a");
    scan(*second, c.secondCompany);
    change(*first, "a");
    first->commit();
    bool collided = false;
    try {
      change(*second, c.secondCompany);
      second->commit();
    } catch (const store::Conflict&) {
      collided = true;
    }
    EXPECT_EQ(collided, c.collides) << c.what;
  }
}

// A key held shared lets others hold it shared beside it; one asking for it alone waits for
// every sharer, and a sharer asking after it waits for it.
TEST(Store, KeysHeldSharedRunBesideEachOtherButNotBesideOneHoldingThemAlone) {
  fixture::Fixture f;
  if (f.db.dialect() != store::Dialect::Postgres) GTEST_SKIP() << "keys are PostgreSQL's";
  const std::vector<int64_t> turn{store::lockKey("c\nturn")};
  auto next = [](Connection& conn) { conn.queryOne("SELECT 1 AS x"); };
  auto sharer = f.db.acquire(), another = f.db.acquire(), alone = f.db.acquire();
  auto waitBriefly = [](Connection& conn, bool brief) {
    conn.executeScript(brief ? "SET lock_timeout = '50ms'" : "SET lock_timeout = '3s'");
  };
  waitBriefly(*another, true);
  waitBriefly(*alone, true);
  {
    store::KeyLocks shared(*sharer, {}, turn);
    next(*sharer);
    store::KeyLocks beside(*another, {}, turn);
    EXPECT_NO_THROW(next(*another)) << "sharers run beside each other";
    EXPECT_THROW(
        {
          store::KeyLocks queue(*alone, turn);
          next(*alone);
        },
        store::Busy)
        << "one asking for the key alone waits for the sharers";
  }
  waitBriefly(*alone, false);
  store::KeyLocks whole(*alone, turn);
  next(*alone);
  EXPECT_THROW(
      {
        store::KeyLocks queue(*another, {}, turn);
        next(*another);
      },
      store::Busy)
      << "a sharer waits for the one holding the key alone";
  waitBriefly(*another, false);
}

TEST(Store, QueueKeysAreReleasedOnEveryPath) {
  fixture::Fixture f;
  if (f.db.dialect() != store::Dialect::Postgres) GTEST_SKIP() << "keys are PostgreSQL's";
  const std::vector<int64_t> keys{store::lockKey("c\ncode:goods"), store::lockKey("c\norders:x")};
  auto observer = f.db.acquire();
  auto held = [&] {
    return observer
        ->queryOne(
            "SELECT COUNT(*) AS n FROM pg_locks WHERE locktype = 'advisory' AND granted AND "
            "database = (SELECT oid FROM pg_database WHERE datname = current_database())")
        ->integer("n");
  };
  // Keys are taken with the connection's next statement, and released without waiting for the
  // answer: the server runs the release a moment later.
  auto heldSoon = [&](int64_t n) {
    for (int i = 0; i < 300 && held() != n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return held();
  };
  auto next = [](Connection& conn) { conn.queryOne("SELECT 1 AS x"); };
  auto writeThenFail = [](Connection& conn) {
    store::inTransaction(conn, Connection::TxMode::Write, [&] {
      conn.execute("UPDATE company SET name = 'x'");
      throw std::runtime_error("refused");
    });
  };
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"the work inside the transaction throws",
       [&] {
         auto conn = f.db.acquire();
         EXPECT_THROW(
             {
               store::KeyLocks queue(*conn, keys);
               next(*conn);
               EXPECT_EQ(held(), 2);
               writeThenFail(*conn);
             },
             std::runtime_error);
         EXPECT_EQ(heldSoon(0), 0) << "released before the lease ends";
       }},
      {"a write transaction commits",
       [&] {
         auto conn = f.db.acquire();
         store::KeyLocks queue(*conn, keys);
         store::inTransaction(*conn, Connection::TxMode::Write,
                              [&] { conn->executeLater("UPDATE company SET name = name", {}); });
         EXPECT_EQ(held(), 0) << "released with the COMMIT, before it answers";
         next(*conn);
       }},
      {"a statement sent with the COMMIT fails",
       [&] {
         auto conn = f.db.acquire();
         store::KeyLocks queue(*conn, keys);
         EXPECT_THROW(store::inTransaction(*conn, Connection::TxMode::Write,
                                           [&] {
                                             next(*conn);
                                             conn->executeLater("SELECT CAST('x' AS BIGINT)", {});
                                           }),
                      std::runtime_error);
         EXPECT_EQ(held(), 2) << "held until the queue ends";
         next(*conn);  // no transaction was left open
       }},
      {"the lease ends while the keys are held",
       [&] {
         auto conn = f.db.acquire();
         conn->lockKeys(keys);
         next(*conn);
         EXPECT_EQ(held(), 2);
       }},
      {"no statement follows the ask", [&] { f.db.acquire()->lockKeys(keys); }},
      {"a later key stays taken by another",
       [&] {
         auto blocker = f.db.acquire();
         blocker->lockKeys({keys[1]});
         next(*blocker);
         auto conn = f.db.acquire();
         conn->executeScript("SET lock_timeout = '50ms'");
         EXPECT_THROW(
             {
               store::KeyLocks queue(*conn, keys);
               next(*conn);
             },
             store::Busy);
         EXPECT_EQ(heldSoon(1), 1) << "only the blocker's";
         conn->executeScript("SET lock_timeout = '3s'");
       }},
      {"the connection is lost",
       [&] {
         auto conn = f.db.acquire();
         conn->lockKeys(keys);
         auto pid = conn->queryOne("SELECT pg_backend_pid() AS pid")->integer("pid");
         observer->queryOne("SELECT pg_terminate_backend(?) AS x", {pid});
         for (int i = 0; i < 200 && held() > 0; ++i)
           std::this_thread::sleep_for(std::chrono::milliseconds(10));
         conn->unlockKeys();  // must not throw
         EXPECT_THROW(next(*conn), store::Unavailable);
         EXPECT_FALSE(conn->healthy());
       }},
  };
  for (const auto& [name, run] : cases) {
    run();
    EXPECT_EQ(heldSoon(0), 0) << name;
  }
  auto conn = f.db.acquire();
  EXPECT_TRUE(conn->healthy()) << "a lost connection is never lent again";
  store::KeyLocks again(*conn, keys);
  next(*conn);
  EXPECT_EQ(held(), 2);
}
