// Fills a demo company of a data folder (演示公司 unless --company names another) with many goods,
// through the same code that saves a goods, so the goods benchmarks run against a large catalogue.
//   pelor-bench-seed --data DIR [--database postgresql://...] [--count 100000]
//                      [--company NAME]
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/crypto.h"
#include "goods/goods_schema.h"
#include "goods/goods_store.h"
#include "seed_rows.h"

namespace {

const char* const kMakers[] = {"可口",   "百事", "农夫", "康师傅", "统一",
                               "娃哈哈", "蒙牛", "伊利", "雀巢",   "旺旺"};
const char* const kItems[] = {"可乐", "矿泉水", "方便面", "绿茶", "牛奶",
                              "饼干", "薯片",   "果汁",   "咖啡", "酸奶"};
const char* const kSizes[] = {"330ml", "500ml", "1L", "大包", "小包"};

pelor::goods::GoodsInput sample(int i) {
  pelor::goods::GoodsInput g;
  g.name = std::string(kMakers[i % 10]) + kItems[(i / 10) % 10] + " " + kSizes[i % 5] + " " +
           std::to_string(i);
  g.unit = "瓶";
  g.units = {{"瓶", 1000}, {"箱", 24000}};
  pelor::goods::SkuRow row;
  row.unit = "瓶";
  row.prices.price = 1000 + (i % 500) * 10;
  row.code = "69" + std::to_string(10000000000LL + i);
  g.skus = {row};
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path data;
  std::string database, companyName = "演示公司";
  int count = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--data") data = argv[i + 1];
    if (arg == "--count") count = std::stoi(argv[i + 1]);
    if (arg == "--database") database = argv[i + 1];
    if (arg == "--company") companyName = argv[i + 1];
  }
  if (data.empty()) {
    std::cerr << "usage: pelor-bench-seed --data DIR [--database URL] [--count N] [--company NAME]"
              << std::endl;
    return 2;
  }
  pelor::crypto::init();
  pelor::SystemClock clock;
  auto db = pelor::bench::openStore(data, database);
  auto conn = db->acquire();
  auto company = pelor::bench::companyNamed(*conn, companyName);
  if (!company) {
    std::cerr << "no company " << companyName << " in " << data << std::endl;
    return 1;
  }
  for (int from = 0; from < count; from += 1000)
    pelor::store::inTransaction(*conn, pelor::store::Connection::TxMode::Write, [&] {
      for (int i = from; i < std::min(count, from + 1000); ++i)
        pelor::goods::writeGoods(*conn, company->id, "", sample(i), clock.nowMs());
    });
  // Each batch stands for an import of 1,000 rows, which merges the search index after it
  // writes; merging once at the end leaves the same single-segment index.
  pelor::store::sql::mergeSearchIndex(*conn, pelor::goods::kGoodsSearch);
  return 0;
}
