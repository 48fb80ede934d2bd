// Fills a demo company of a data folder (演示公司 unless --company names another) with many
// customers, through the same code that saves a customer, so the customer list benchmark runs
// against a large book of customers.
//   pelor-bench-seed-customers --data DIR [--database postgresql://...] [--count 100000]
//                               [--company NAME]
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/crypto.h"
#include "parties/customers.h"
#include "parties/parties_schema.h"
#include "seed_rows.h"

namespace {

const char* const kOwners[] = {"王记", "李记", "张记", "刘记", "陈记",
                               "杨记", "赵记", "黄记", "周记", "吴记"};
const char* const kKinds[] = {"超市",   "便利店", "批发部", "小卖部", "烟酒店",
                              "粮油店", "副食店", "商行",   "百货",   "食品店"};

pelor::parties::CustomerInput sample(int i, const std::string& ownerMid) {
  pelor::parties::CustomerInput c;
  c.form.name = std::string(kOwners[i % 10]) + kKinds[(i / 10) % 10] + " " + std::to_string(i);
  c.form.code = "KH" + std::to_string(1000000 + i);
  c.form.doc = {{"contact", "联系人" + std::to_string(i % 997)},
                {"telephone", "138" + std::to_string(10000000 + i)},
                {"address", "安徽省合肥市蜀山区某路" + std::to_string(i % 300) + "号"},
                {"remark", ""}};
  c.saleGrade = i % 4;
  c.ownerMid = ownerMid;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path data;
  std::string database, companyName = "演示公司";
  int count = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--data") data = argv[i + 1];
    if (arg == "--database") database = argv[i + 1];
    if (arg == "--company") companyName = argv[i + 1];
    if (arg == "--count") count = std::stoi(argv[i + 1]);
  }
  if (data.empty()) {
    std::cerr << "usage: pelor-bench-seed-customers --data DIR [--database URL] [--count N] "
                 "[--company NAME]"
              << std::endl;
    return 2;
  }
  pelor::crypto::init();
  pelor::SystemClock clock;
  auto owned = pelor::bench::openStore(data, database);
  auto& db = *owned;
  auto conn = db.acquire();
  auto company = pelor::bench::companyNamed(*conn, companyName);
  if (!company) {
    std::cerr << "no company " << companyName << " in " << data << std::endl;
    return 1;
  }
  auto companyId = company->id;
  auto owner = conn->queryOne("SELECT _id FROM member WHERE company_id = ? ORDER BY create_time",
                              {companyId});
  for (int from = 0; from < count; from += 1000)
    pelor::store::inTransaction(*conn, pelor::store::Connection::TxMode::Write, [&] {
      for (int i = from; i < std::min(count, from + 1000); ++i)
        pelor::parties::writeCustomer(*conn, companyId, "", sample(i, owner->text("_id")),
                                      clock.nowMs());
    });
  // Each batch stands for an import of 1,000 rows, which merges the search index after it
  // writes; merging once at the end leaves the same single-segment index.
  pelor::store::sql::mergeSearchIndex(*conn, pelor::parties::kStoreSearch);
  return 0;
}
