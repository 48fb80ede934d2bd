#include "documents/order_draft.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/money.h"
#include "documents/unit_list.h"
#include "settings/settings_actions.h"
#include "store/bulk.h"
#include "store/dialect.h"

namespace pelor::documents {
namespace {

using actions::Call;
using nlohmann::json;

// The goods fields a line is read against, as stored: compared exactly, they tell whether a
// document read before the write lock still reads the same under it.
struct GoodsSource {
  std::string unit;
  int64_t traceType = 0;
  std::string doc;
  std::string version;  // see store::sql::rowVersion; "" where the store keeps none
  bool operator==(const GoodsSource&) const = default;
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
  auto version = store::sql::rowVersion(call.conn.dialect(), "goods");
  return store::bulk::queryIn(call.conn,
                              "SELECT _id, unit, trace_type, deleted, doc, " +
                                  (version.empty() ? "''" : version) +
                                  " AS version FROM goods WHERE company_id = ? AND _id",
                              {call.member->companyId}, std::move(ids));
}

GoodsSource sourceOf(const store::Row& r) {
  return {r.text("unit"), r.integer("trace_type"), r.text("doc"), r.text("version")};
}

// The live goods among the rows; an id that is not a live goods of this company is left out
// and the reader refuses its line.
GoodsSources sourcesOf(const store::Rows& rows) {
  GoodsSources out;
  for (const auto& r : rows)
    if (r.integer("deleted") == 0) out.emplace(r.text("_id"), sourceOf(r));
  return out;
}

// Whether the rows hold exactly the live goods a draft was read against (ids are unique), each
// alike by `same`.
template <typename Same>
bool unchanged(const store::Rows& rows, const GoodsSources& drafted, Same same) {
  std::size_t live = 0;
  for (const auto& r : rows) {
    if (r.integer("deleted") != 0) continue;
    auto it = drafted.find(r.text("_id"));
    if (it == drafted.end() || !same(it->second, r)) return false;
    ++live;
  }
  return live == drafted.size();
}

// The reads of the goods' row versions, where the store keeps them.
std::vector<store::Statement> versionReads(Call& call, std::vector<std::string> ids) {
  auto version = store::sql::rowVersion(call.conn.dialect(), "goods");
  if (version.empty()) return {};
  return store::bulk::statementsIn(
      call.conn,
      "SELECT _id, deleted, " + version + " AS version FROM goods WHERE company_id = ? AND _id",
      {call.member->companyId}, std::move(ids));
}

// Whether the draft's goods still read as they did, by their row versions where the store keeps
// them: a few bytes a goods instead of the goods again, under the write lock.
bool stillCurrent(Call& call, std::vector<std::string> ids, const GoodsSources& drafted) {
  auto reads = versionReads(call, ids);
  if (reads.empty())
    return unchanged(goodsRows(call, std::move(ids)), drafted,
                     [](const GoodsSource& g, const store::Row& r) { return g == sourceOf(r); });
  store::Rows rows;
  for (auto& answer : call.conn.queryAll(reads))
    rows.insert(rows.end(), std::make_move_iterator(answer.begin()),
                std::make_move_iterator(answer.end()));
  return unchanged(rows, drafted, [](const GoodsSource& g, const store::Row& r) {
    return g.version == r.text("version");
  });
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

// A save's document read before the write lock, with the goods and the amount rule it was read
// against.
struct Draft {
  OrderInput in;
  std::vector<std::string> ids;  // of the goods its lines name
  GoodsSources goods;
  AmountRule amounts;
};

}  // namespace

// The draft's write reads the theme and the goods' versions again: foreseen, they go with the
// write's first round trip.
std::any draftSave(Call& call, const OrderKind& kind) {
  const auto& data = orderData(call);
  auto ids = goodsIds(data);
  auto theme = settings::themeRead(call.member->companyId, themeName(kind));
  call.conn.readAhead({theme});
  auto goods = sourcesOf(goodsRows(call, ids));
  auto amounts = amountRule(call, kind);
  try {
    Draft draft{readOrder(kind, data, lookupOf(goods), amounts), std::move(ids), std::move(goods),
                amounts};
    call.foreseen.push_back({std::move(theme), false});
    for (auto& read : versionReads(call, draft.ids)) call.foreseen.push_back({std::move(read)});
    return draft;
  } catch (const BizError&) {
  } catch (const json::exception&) {
  }
  return {};
}

OrderInput orderInput(Call& call, const OrderKind& kind, int64_t now) {
  const auto& data = orderData(call);
  auto* draft = std::any_cast<Draft>(&call.prepared);
  // The goods are read before the theme, which goes with them (and with whatever else the
  // caller read ahead) in one round trip.
  call.conn.readAhead({settings::themeRead(call.member->companyId, themeName(kind))});
  bool current = draft && stillCurrent(call, std::move(draft->ids), draft->goods);
  auto amounts = amountRule(call, kind);
  auto in =
      current && draft->amounts == amounts
          ? std::move(draft->in)
          : readOrder(kind, data, lookupOf(sourcesOf(goodsRows(call, goodsIds(data)))), amounts);
  if (in.ordersDate <= 0) in.ordersDate = now;
  return in;
}

}  // namespace pelor::documents
