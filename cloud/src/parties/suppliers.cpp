// supplierv2/index/*: the supplier list, record, save and delete.
#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "core/pinyin.h"
#include "parties/parties_actions.h"
#include "parties/party_record.h"
#include "services/services.h"

namespace pelor::parties {
namespace {

using actions::Call;
using nlohmann::json;

// Finds only undeleted suppliers of the caller's company; every action below relies on it to tell
// a live id from an unknown one.
std::optional<store::Row> liveSupplier(Call& call, const std::string& id) {
  return call.conn.queryOne(
      "SELECT * FROM supplier WHERE company_id = ? AND _id = ? AND deleted = 0",
      {call.member->companyId, id});
}

// With `ledgers` each record carries its balances (`account`), without them none.
std::vector<json> readSuppliers(Call& call, const store::Rows& rows,
                                const BalanceSources* ledgers) {
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.text("_id"));
  // Balances for all rows come from one figuresOf call; without ledgers the map stays empty and no
  // account key is written.
  auto figures =
      ledgers ? figuresOf(call.conn, call.member->companyId, PartyType::Supplier, ids, *ledgers)
              : std::map<std::string, Figures>{};
  std::vector<json> out;
  for (const auto& r : rows) {
    auto row = partyJson(r, call.baseUrl + "/file/");
    row["sale_mid"] = r.text("sale_mid");
    // The map's operator[] gives a default Figures for a supplier that figuresOf returned nothing
    // for.
    if (ledgers) row["account"] = accountJson(figures[r.text("_id")]);
    out.push_back(std::move(row));
  }
  return out;
}

// What is owed to suppliers is read on the supplier page and in the payables report; the
// pickers every member uses get the records without it.
bool readsArrears(const Call& call) {
  return call.member->holdsAny({"supplier-query", "settle-supplier-stats"});
}

json listSuppliers(Call& call, const BalanceSources& ledgers) {
  auto listed = listPage(call.conn, "supplier", call.member->companyId,
                         baseFilter(call, supplierKind()), actions::pagingOf(call.data));
  // Balances appear only when the request sets hasAccount and the member holds one of the two
  // arrears permissions; otherwise the records come back without an account.
  bool withAccount = actions::flagField(call.data, "hasAccount") && readsArrears(call);
  return actions::pageAnswer(
      json(readSuppliers(call, listed.rows, withAccount ? &ledgers : nullptr)), listed.total);
}

json getSupplier(Call& call, const BalanceSources& ledgers) {
  auto row = liveSupplier(call, actions::textField(call.data, "id"));
  if (!row) throw err::refused("供应商不存在");
  // A single record carries balances whenever the member's permissions allow, with no flag needed.
  return readSuppliers(call, {*row}, readsArrears(call) ? &ledgers : nullptr).front();
}

json saveSupplier(Call& call) {
  const auto& company = call.member->companyId;
  // The form fields sit under call.data's "data" key, while supplierId sits at the top level of
  // call.data.
  auto data = call.data.value("data", json());
  auto form = readPartyForm(call, supplierKind(), data);
  auto saleMid = actions::textField(data, "sale_mid");
  // A linked staff member must be an undeleted member of the same company.
  if (!saleMid.empty() && !isMember(call.conn, company, saleMid))
    throw err::refused("关联员工不存在");
  auto id = actions::textField(call.data, "supplierId");
  if (!id.empty() && !liveSupplier(call, id)) throw err::refused("供应商不存在");
  // On an update, the record's own id is excluded from the clash test, so an unchanged code
  // passes.
  form.code = liveCode(call.conn, supplierKind(), company, form.code, id);
  auto now = call.services.clock.nowMs();
  // values holds the nine columns that INSERT and UPDATE share, in the same order. The insert puts
  // id and company in front and appends create_time; the update appends the WHERE parameters.
  store::Params values{form.code,        form.name,       pinyin::initials(form.name),
                       searchText(form), form.state,      saleMid,
                       form.maxDebt,     form.doc.dump(), now};
  if (id.empty()) {
    id = newId(now);
    values.insert(values.begin(), {id, company});
    values.push_back(now);
    call.conn.execute(
        "INSERT INTO supplier (_id, company_id, code, name, pinyin, search_text, state, sale_mid, "
        "max_debt_amount, doc, update_time, create_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?)",
        values);
    return {{"_id", id}};
  }
  values.push_back(company);
  values.push_back(id);
  call.conn.execute(
      "UPDATE supplier SET code = ?, name = ?, pinyin = ?, search_text = ?, state = ?, "
      "sale_mid = ?, max_debt_amount = ?, doc = ?, update_time = ? WHERE company_id = ? AND "
      "_id = ?",
      values);
  return {{"_id", id}};
}

json removeSupplier(Call& call, const BalanceSources& ledgers) {
  const auto& company = call.member->companyId;
  auto id = actions::textField(call.data, "supplierId");
  if (!liveSupplier(call, id)) throw err::refused("供应商不存在");
  // A supplier with any non-zero balance cannot be removed. Removal only sets deleted = 1, so the
  // row stays but its code drops out of liveCode's clash test.
  if (!figuresOf(call.conn, company, PartyType::Supplier, {id}, ledgers)[id].isZero())
    throw err::refused("该供应商还有欠款或余额，不能删除");
  call.conn.execute(
      "UPDATE supplier SET deleted = 1, update_time = ? WHERE company_id = ? AND _id = ?",
      {call.services.clock.nowMs(), company, id});
  return nullptr;
}

}  // namespace

void registerSupplierActions(actions::ActionTable& table, const BalanceSources& ledgers) {
  using actions::Tx;
  // ledgers is captured by value in both lambdas, so each registered handler holds its own copy.
  auto withLedgers = [ledgers](json (*handler)(Call&, const BalanceSources&)) {
    return [ledgers, handler](Call& call) { return handler(call, ledgers); };
  };
  // Listing and reading need only membership, because balances are gated inside by readsArrears.
  table.add("supplierv2/index/listSupplier", actions::anyMember(), Tx::Read,
            withLedgers(listSuppliers));
  table.add("supplierv2/index/getSupplier", actions::anyMember(), Tx::Read,
            withLedgers(getSupplier));
  table.add("supplierv2/index/saveSupplier", actions::anyOf({"supplier-create"}), Tx::Write,
            saveSupplier);
  table.add("supplierv2/index/deleteSupplier", actions::anyOf({"supplier-delete"}), Tx::Write,
            withLedgers(removeSupplier));
}

}  // namespace pelor::parties
