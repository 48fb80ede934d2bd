#include "documents/order_draft.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/money.h"
#include "documents/unit_list.h"
#include "store/bulk.h"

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

// The live goods the lines name, read in a few statements instead of one per line; an id that
// is not a live goods of this company is left out and the reader refuses its line.
GoodsSources goodsSources(Call& call, const json& data) {
  std::vector<std::string> ids;
  auto lines = data.find("orders_goods");
  if (lines != data.end() && lines->is_array())
    for (const auto& l : *lines)
      if (l.is_object() && l.value("goods_id", json()).is_string()) {
        auto id = l["goods_id"].get<std::string>();
        if (!id.empty() && ids.size() < kMaxLines) ids.push_back(std::move(id));
      }
  GoodsSources out;
  // Deleted goods are skipped here, not in the WHERE: with `deleted = 0` there SQLite, lacking
  // statistics, walks the (company_id, deleted) index over the whole catalogue.
  for (const auto& r : store::bulk::queryIn(
           call.conn,
           "SELECT _id, unit, trace_type, deleted, doc FROM goods WHERE company_id = ? "
           "AND _id",
           {call.member->companyId}, std::move(ids)))
    if (r.integer("deleted") == 0)
      out.emplace(r.text("_id"),
                  GoodsSource{r.text("unit"), r.integer("trace_type"), r.text("doc")});
  return out;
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

// A save's document read before the write lock, with the goods it was read against.
struct Draft {
  OrderInput in;
  GoodsSources goods;
};

}  // namespace

std::any draftSave(Call& call, const OrderKind& kind) {
  const auto& data = orderData(call);
  auto goods = goodsSources(call, data);
  try {
    return Draft{readOrder(kind, data, lookupOf(goods)), std::move(goods)};
  } catch (const BizError&) {
  } catch (const json::exception&) {
  }
  return {};
}

OrderInput orderInput(Call& call, const OrderKind& kind, int64_t now) {
  const auto& data = orderData(call);
  auto goods = goodsSources(call, data);
  auto* draft = std::any_cast<Draft>(&call.prepared);
  auto in = draft && draft->goods == goods ? std::move(draft->in)
                                           : readOrder(kind, data, lookupOf(goods));
  if (in.ordersDate <= 0) in.ordersDate = now;
  return in;
}

}  // namespace pelor::documents
