// system/reset/clearData: the creator deletes whole areas of his company's data, in one
// transaction, touching no other company. Numbering counters stay, so no document number is
// issued twice; the creator and the caller stay members. Goods take their stock with them:
// stock documents and balances of goods that no longer exist would break the ledger.
#include <algorithm>
#include <set>

#include "actions/idempotency.h"
#include "actions/params.h"
#include "admin/admin_actions.h"
#include "admin/form_fields.h"
#include "admin/member_rights.h"
#include "company/company_store.h"
#include "core/errors.h"
#include "documents/trade_reset.h"
#include "finance/finance_reset.h"
#include "finance/party_arrears.h"
#include "goods/goods_reset.h"
#include "parties/parties_reset.h"
#include "printing/printing_reset.h"
#include "reports/sales_facts.h"
#include "services/services.h"
#include "settings/config_reset.h"
#include "stock/stock_reset.h"

namespace pelor::admin {
namespace {

using actions::Call;

const std::vector<std::string> kGroups = {"sales", "purchase", "stock",  "finance", "goods",
                                          "store", "supplier", "member", "config"};

// Every member but the creator and the caller goes, with every role; those two keep only the
// administrator flag of their role ids.
void clearMembers(store::Connection& conn, const std::string& companyId,
                  const std::string& callerUid) {
  auto creator = company::creatorOf(conn, companyId);
  conn.execute(
      "DELETE FROM member WHERE company_id = ? AND (user_id IS NULL OR user_id NOT IN (?, ?))",
      {companyId, creator, callerUid});
  conn.execute("DELETE FROM role WHERE company_id = ?", {companyId});
  for (const auto& r :
       conn.query("SELECT _id, role_ids FROM member WHERE company_id = ?", {companyId})) {
    auto ids = nlohmann::json::parse(r.text("role_ids"), nullptr, false);
    bool admin = ids.is_array() && std::find(ids.begin(), ids.end(), kAdminRoleId) != ids.end();
    conn.execute("UPDATE member SET role_ids = ? WHERE company_id = ? AND _id = ?",
                 {admin ? "[\"manager-admin\"]" : "[]", companyId, r.text("_id")});
  }
}

nlohmann::json clearData(Call& call) {
  auto chosen = textList(call.data, "clears", kGroups.size());
  if (chosen.empty()) throw err::badParam("请勾选要清除的数据项");
  for (const auto& group : chosen)
    if (std::find(kGroups.begin(), kGroups.end(), group) == kGroups.end())
      throw err::badParam("未知的清除项: " + group);
  std::set<std::string> clears(chosen.begin(), chosen.end());
  if (clears.count("goods")) clears.insert("stock");
  auto has = [&](const char* group) { return clears.count(group) > 0; };
  auto& conn = call.conn;
  const auto& company = call.member->companyId;
  auto now = call.services.clock.nowMs();

  if (has("sales")) documents::clearTradeDocuments(conn, company, true);
  if (has("purchase")) documents::clearTradeDocuments(conn, company, false);
  if (has("stock")) {
    stock::clearStock(conn, company, now);
    documents::forgetStockApplied(conn, company, now);
  }
  if (has("finance")) finance::clearFinance(conn, company, now);
  if (has("goods")) goods::clearGoods(conn, company);
  if (has("store")) {
    parties::clearCustomers(conn, company);
    goods::clearPartyPrices(conn, company, true);
  }
  if (has("supplier")) {
    parties::clearSuppliers(conn, company);
    goods::clearPartyPrices(conn, company, false);
  }
  if (has("member")) clearMembers(conn, company, call.userId());
  if (has("config")) {
    settings::clearThemes(conn, company);
    printing::clearPrintConfig(conn, company);
  }
  actions::forgetIdempotencyKeys(conn, company);
  // The receivable and payable totals and the sales figures are counted again from what is left.
  finance::rebuildArrears(conn, company);
  reports::rebuildSalesFacts(conn, company);
  return nullptr;
}

}  // namespace

void registerResetActions(actions::ActionTable& table) {
  table.add("system/reset/clearData", actions::creatorOnly(), actions::Tx::Write, clearData);
}

}  // namespace pelor::admin
