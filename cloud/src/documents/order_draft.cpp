#include "documents/order_draft.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/money.h"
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

// The top-level "unit_list" of a goods doc, built alone while the rest is only lexed: a doc
// carries far more (pictures, SKU keys, stock), and building all of it for 350 goods was most of
// a save's preparation. Answers what reading the whole doc would: the last "unit_list" of an
// object, else an empty array (also for text that is not JSON).
class UnitListReader : public json::json_sax_t {
 public:
  static json read(const std::string& doc) {
    UnitListReader reader;
    if (!json::sax_parse(doc, &reader) || !reader.found_) return json::array();
    return std::move(reader.list_);
  }

  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(number_integer_t v) override { return put(v); }
  bool number_unsigned(number_unsigned_t v) override { return put(v); }
  bool number_float(number_float_t v, const string_t&) override { return put(v); }
  bool string(string_t& v) override { return put(std::move(v)); }
  bool binary(binary_t&) override { return true; }  // JSON text has none
  bool start_object(std::size_t) override { return start(json::object()); }
  bool start_array(std::size_t) override { return start(json::array()); }
  bool end_object() override { return end(); }
  bool end_array() override { return end(); }
  bool key(string_t& k) override {
    if (open_.size() == 1)
      listNext_ = k == "unit_list";
    else
      key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception&) override {
    return false;
  }

 private:
  // Stores a value read inside the list, or the list itself; nullptr when it is not kept.
  json* place(json v) {
    json* into = open_.empty() ? nullptr : open_.back();
    if (into && into->is_object()) return &((*into)[key_] = std::move(v));
    if (into) {
      into->push_back(std::move(v));
      return &into->back();
    }
    if (open_.size() != 1 || !listNext_) return nullptr;
    found_ = true;
    return &(list_ = std::move(v));
  }
  bool put(json v) {
    place(std::move(v));
    return true;
  }
  bool start(json container) {
    open_.push_back(open_.empty() ? nullptr : place(std::move(container)));
    return true;
  }
  bool end() {
    open_.pop_back();
    return true;
  }

  std::vector<json*> open_;  // per open container of the doc: where it is kept, or nullptr
  std::string key_;          // the key of the next value inside the list
  bool listNext_ = false;    // the doc's next value is its "unit_list"
  bool found_ = false;
  json list_;
};

GoodsFacts factsOf(const GoodsSource& g) {
  GoodsFacts facts{g.unit, {}, g.traceType};
  auto units = UnitListReader::read(g.doc);
  for (const auto& u : units)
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
  for (const auto& [id, source] : goods) known->emplace(id, factsOf(source));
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
