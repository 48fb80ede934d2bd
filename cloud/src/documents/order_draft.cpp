#include "documents/order_draft.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/money.h"
#include "documents/unit_list.h"
#include "goods/goods_store.h"
#include "settings/settings_actions.h"
#include "store/bulk.h"

namespace pelor::documents {
namespace {

using actions::Call;
using nlohmann::json;

// The goods fields a line is read against, as stored.
struct GoodsSource {
  std::string unit;
  int64_t traceType = 0;
  std::string doc;
};
using GoodsSources = std::unordered_map<std::string, GoodsSource>;

GoodsFacts factsOf(const GoodsSource& g, UnitListReader& lists) {
  GoodsFacts facts{g.unit, {}, g.traceType};
  for (const auto& u : lists.read(g.doc))
    if (u.is_object() && u.value("unit", json()).is_string())
      if (auto scale = money::qtyToStored(u.value("scale", json(1))); scale && *scale > 0)
        facts.units.emplace_back(u["unit"].get<std::string>(), *scale);
  if (facts.units.empty()) facts.units.emplace_back(facts.baseUnit, 1000);
  return facts;
}

const json& orderData(const Call& call) {
  static const json none;
  auto found = call.data.find("data");  // end() when the body is not an object
  return found != call.data.end() ? *found : none;
}

// The goods ids the lines name, as far as a document may have lines.
std::vector<std::string> goodsIds(const json& data) {
  std::vector<std::string> ids;
  auto lines = data.find("orders_goods");
  if (lines != data.end() && lines->is_array())
    for (const auto& l : *lines)
      if (l.is_object() && l.value("goods_id", json()).is_string()) {
        auto id = l["goods_id"].get<std::string>();
        if (!id.empty() && ids.size() < kMaxLines) ids.push_back(std::move(id));
      }
  return ids;
}

// The goods of these ids, read in a few statements instead of one per line. Deleted goods are
// skipped by the reader, not in the WHERE: with `deleted = 0` there SQLite, lacking statistics,
// walks the (company_id, deleted) index over the whole catalogue.
store::Rows goodsRows(Call& call, std::vector<std::string> ids) {
  return store::bulk::queryIn(
      call.conn,
      "SELECT _id, unit, trace_type, deleted, doc FROM goods WHERE company_id = ? AND _id",
      {call.member->companyId}, std::move(ids));
}

// The live goods among the rows; an id that is not a live goods of this company is left out
// and the reader refuses its line.
GoodsSources sourcesOf(const store::Rows& rows) {
  GoodsSources out;
  for (const auto& r : rows)
    if (r.integer("deleted") == 0)
      out.emplace(r.text("_id"),
                  GoodsSource{r.text("unit"), r.integer("trace_type"), r.text("doc")});
  return out;
}

// The version of what the company's goods give a line (goods::factsVersionRead); 0 while that
// never changed.
int64_t factsVersion(Call& call) {
  auto read = goods::factsVersionRead(call.member->companyId);
  auto r = call.conn.queryOne(read.sql, read.params);
  return r ? r->integer("version") : 0;
}

GoodsLookup lookupOf(const GoodsSources& goods) {
  auto known = std::make_shared<std::unordered_map<std::string, GoodsFacts>>();
  UnitListReader lists;
  for (const auto& [id, source] : goods) known->emplace(id, factsOf(source, lists));
  return [known](const std::string& id) -> std::optional<GoodsFacts> {
    if (auto it = known->find(id); it != known->end()) return it->second;
    return std::nullopt;
  };
}

const std::string& themeName(const OrderKind& kind) {
  static const std::unordered_map<std::string, std::string> forms = {
      {"sales", "salesOrdersForm"},
      {"sales-refund", "salesRefundForm"},
      {"purchase", "purchaseOrdersForm"},
      {"purchase-refund", "purchaseRefundForm"}};
  return forms.at(kind.type);
}

// How the kind's form theme (as the company stored it) makes a line's amount.
AmountRule amountRule(Call& call, const OrderKind& kind) {
  auto theme = settings::storedTheme(call.conn, call.member->companyId, themeName(kind));
  return theme ? amountRuleOf(*theme) : AmountRule{};
}

// A save's document read before the write lock, with the version of the goods' facts and the
// amount rule it was read against.
struct Draft {
  OrderInput in;
  int64_t factsVersion = 0;
  AmountRule amounts;
};

// The reads the draft's write makes again, of the theme and of the goods' facts' version:
// foreseen, they go with the write's first round trip.
std::vector<store::Statement> draftChecks(const Call& call, const OrderKind& kind) {
  const auto& company = call.member->companyId;
  return {settings::themeRead(company, themeName(kind)), goods::factsVersionRead(company)};
}

}  // namespace

std::any draftSave(Call& call, const OrderKind& kind) {
  const auto& data = orderData(call);
  auto checks = draftChecks(call, kind);
  call.conn.readAhead(checks);
  auto goods = sourcesOf(goodsRows(call, goodsIds(data)));
  auto version = factsVersion(call);
  auto amounts = amountRule(call, kind);
  try {
    Draft draft{readOrder(kind, data, lookupOf(goods), amounts), version, amounts};
    for (auto& read : checks) call.foreseen.push_back({std::move(read)});
    return draft;
  } catch (const BizError&) {
  } catch (const json::exception&) {
  }
  return {};
}

OrderInput orderInput(Call& call, const OrderKind& kind, int64_t now) {
  const auto& data = orderData(call);
  auto* draft = std::any_cast<Draft>(&call.prepared);
  call.conn.readAhead(draftChecks(call, kind));
  bool current = draft && factsVersion(call) == draft->factsVersion;
  auto amounts = amountRule(call, kind);
  auto in =
      current && draft->amounts == amounts
          ? std::move(draft->in)
          : readOrder(kind, data, lookupOf(sourcesOf(goodsRows(call, goodsIds(data)))), amounts);
  if (in.ordersDate <= 0) in.ordersDate = now;
  return in;
}

}  // namespace pelor::documents
