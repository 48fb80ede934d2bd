/*
 * Creates and reads delivery orders tied to sales. createOrdersByWith turns up to 50 visible sales
 * into waiting orders carrying the company's default sender. saveExpressRecord creates or edits an
 * express record, whose state is 1 without a tracking number and 2 with one. Both copy the
 * receiver from the sale's customer snapshot and the goods lines from the sale.
 * saleDeliverOrdersRead and saleDeliverOrdersOf separate the query from the shaping, and
 * saleDeliverOrders runs both.
 */
#include "delivery/sale_delivery.h"

#include "actions/params.h"
#include "actions/records.h"
#include "catalog/catalog.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/text.h"
#include "delivery/deliver_store.h"
#include "delivery/form_fields.h"
#include "delivery/sender_addresses.h"
#include "documents/documents_actions.h"
#include "documents/order_store.h"
#include "documents/order_visibility.h"
#include "services/services.h"

namespace pelor::delivery {
namespace {

using actions::Call;
using nlohmann::json;

constexpr std::size_t kMaxBatch = 50;
constexpr std::size_t kMaxGoodsName = 100;
constexpr int64_t kDefaultParcelWeight = 500;  // 0.5 kg

const documents::OrderKind& salesKind() { return *documents::kindOfType("sales"); }

// The live sale the caller may see, with its lines; refuses otherwise.
json readSale(Call& call, const std::string& id) {
  auto row = documents::requireVisibleOrder(call, salesKind(), id);
  return documents::orderJson(call.conn, salesKind(), row, false);
}

// The receiver as the sale's customer snapshot gives it, overlaid with `address` when sent.
json receiverOf(const json& sale, const json& address) {
  // Keys sent in address replace the snapshot's. A name left absent or empty falls back to the
  // snapshot's name.
  json from = sale.value("store", json::object());
  if (address.is_object()) from.update(address);
  if (!from.contains("name") || from["name"] == "")
    from["name"] = sale.value("store", json::object()).value("name", "");
  return addressBlock(from, "bizInfo");
}

// The sale's goods as the delivery order lists them, and a name for the parcel.
void takeGoods(const json& sale, json& doc) {
  json lines = json::array();
  std::string names;
  // Every line is kept, with only the listed keys. A name is added to goods_name only if not
  // already found in the joined text, even as part of a longer name. It is also skipped if it
  // would push the total past 100 characters. For example, lines "A", "B", "A" give "A、B".
  for (const auto& line : sale.value("orders_goods", json::array())) {
    json kept = json::object();
    for (const char* key :
         {"goods_id", "goods_name", "goods_no", "goods_spec", "goods_unit", "goods_cnt"})
      if (line.contains(key)) kept[key] = line[key];
    auto name = line.value("goods_name", json(""));
    if (name.is_string() && !name.get<std::string>().empty() &&
        names.find(name.get<std::string>()) == std::string::npos) {
      auto longer = names + (names.empty() ? "" : "、") + name.get<std::string>();
      if (text::utf8Length(longer) <= kMaxGoodsName) names = std::move(longer);
    }
    lines.push_back(std::move(kept));
  }
  doc["orders_goods"] = std::move(lines);
  doc["goods_name"] = names;
}

struct ExpressFields {
  std::string code, name, number;
  int64_t fee = 0;
  int payType = 1;
};

// Without a stored row every field is read from form. With one, only keys present in form replace
// stored values, so an edit that omits express_no keeps the number.
ExpressFields expressFieldsOf(const json& form, const store::Row* stored) {
  ExpressFields f;
  if (stored) {
    f = {stored->text("express_code"), stored->text("express_name"), stored->text("express_no"),
         stored->integer("fee_money"), static_cast<int>(stored->integer("fee_paytype"))};
  }
  auto has = [&](const char* key) { return !stored || form.contains(key); };
  if (has("express_no")) f.number = boundedText(form, "express_no", 50);
  if (has("express_code")) {
    f.code = boundedText(form, "express_code", 50);
    // A known courier is named by the catalogue; a typed code keeps the name sent with it.
    auto known = catalog::courier_name(f.code);
    // A code unknown to the catalogue keeps the express_name sent in the form.
    f.name = known.empty() ? boundedText(form, "express_name", 50) : known;
  }
  if (has("fee_money")) {
    // A missing, null or empty fee counts as 0. Otherwise the fen value is converted to stored
    // tenths and must lie between 0 and kMaxPrice.
    auto fee = form.contains("fee_money") && !form["fee_money"].is_null() && form["fee_money"] != ""
                   ? money::fenToStored(form["fee_money"])
                   : std::optional<int64_t>(0);
    if (!fee || *fee < 0 || *fee > money::kMaxPrice) throw err::badParam("快递费用格式错误");
    f.fee = *fee;
  }
  if (has("fee_paytype")) {
    f.payType = actions::enumField(form, "fee_paytype", 1, {1, 9}, "参数格式错误: fee_paytype");
  }
  return f;
}

json newExpressRecord(Call& call, const json& form) {
  // The same rights decide gives express keepers for Edit, checked here because a new record has
  // no row to decide on.
  if (!call.member->holdsAny({"deliver-orders-create", "sales-orders-deliver"}))
    throw err::forbidden();
  if (actions::textField(form, "rel_type") != "sales")
    throw err::badParam("参数格式错误: rel_type");
  auto sale = readSale(call, actions::textField(form, "rel_id"));
  // Matches the rule that a completed sale freezes its express records.
  if (sale["state"] == 9) throw err::refused("订单已完成，不能添加快递信息");
  auto f = expressFieldsOf(form, nullptr);
  NewDeliver in;
  in.source = "express-record";
  // A record with a number starts as shipped (2), one without as waiting (1).
  in.state = f.number.empty() ? 1 : 2;
  in.relType = "sales";
  in.relId = sale["_id"];
  in.relNo = sale["orders_no"];
  in.recId = sale.value("store_id", "");
  in.expressCode = f.code;
  in.expressName = f.name;
  in.expressNo = f.number;
  in.feeMoney = f.fee;
  in.feePaytype = f.payType;
  // Built only from the sale snapshot; a new express record takes no address from the form.
  in.doc["rec_man"] = receiverOf(sale, json());
  in.doc["remark"] = boundedText(form, "remark", 200);
  in.doc["imgs"] = pictureList(form, "imgs", 3);
  takeGoods(sale, in.doc);
  return {{"_id", insertDeliver(call, in)}};
}

}  // namespace

json saveExpressRecord(Call& call, const json& form, const std::string& id) {
  if (id.empty()) return newExpressRecord(call, form);
  auto row = requireDeliver(call, id);
  // Other delivery orders are reported as missing rather than edited here.
  if (row.text("source") != "express-record") throw err::refused(kMissing);
  decideFor(call, DeliverAct::Edit, row);
  auto f = expressFieldsOf(form, &row);
  auto doc = actions::docOf(row.text("doc"));
  if (form.contains("remark")) doc["remark"] = boundedText(form, "remark", 200);
  if (form.contains("imgs")) doc["imgs"] = pictureList(form, "imgs", 3);
  auto state = row.integer("state");
  // A completed record keeps 9. Otherwise clearing the number moves a shipped record back to 1,
  // and setting one moves a waiting record to 2.
  if (state != 9) state = f.number.empty() ? 1 : 2;
  // The same compare-and-set on the read state as moveDeliver.
  if (call.conn.execute(
          "UPDATE deliver_orders SET state = ?, express_code = ?, express_name = ?, express_no = "
          "?, fee_money = ?, fee_paytype = ?, doc = ?, update_time = ? WHERE company_id = ? AND "
          "_id "
          "= ? AND state = ? AND void = 0",
          {state, f.code, f.name, f.number, f.fee, int64_t{f.payType}, doc.dump(),
           call.services.clock.nowMs(), call.member->companyId, id, row.integer("state")}) == 0)
    throw err::refused(kChanged);
  return {{"_id", id}};
}

json createOrdersByWith(Call& call) {
  if (!call.member->holdsAny({"deliver-orders-create", "sales-orders-deliver"}))
    throw err::forbidden();
  if (actions::textField(call.data, "type") != "sales") throw err::badParam("参数格式错误: type");
  auto datas = actions::listField(call.data, "datas");
  if (datas.empty()) throw err::refused("未选订单数据");
  if (datas.size() > kMaxBatch) throw err::badParam("参数格式错误: datas");
  // The default sender is read once and shared by the whole batch. When there is none, orders
  // carry no send_man.
  auto sender = defaultSender(call.conn, call.member->companyId);
  json ids = json::array();
  for (const auto& entry : datas) {
    if (!entry.is_object()) throw err::badParam("参数格式错误: datas");
    auto sale = readSale(call, actions::textField(entry, "ordersId"));
    std::string no = sale["orders_no"];
    auto state = sale["state"].get<int64_t>();
    // Only sales in states 2 to 4 may ship; a sale at 1 or 9 is refused by its number.
    if (state < 2 || state > 4) throw err::refused("订单【" + no + "】未出库或已完成，不能发货");
    NewDeliver in;
    in.source = "sales";
    in.state = 1;
    in.relType = "sales";
    in.relId = sale["_id"];
    in.relNo = no;
    in.recId = sale.value("store_id", "");
    in.ordersDate = actions::dateField(entry, "deliverDate", 0);
    // Every batch order starts at 500 thousandths, i.e. 0.5 kg.
    in.weight = kDefaultParcelWeight;
    in.doc["rec_man"] = receiverOf(sale, entry.value("bizInfo", json()));
    try {
      requireReceiver(in.doc["rec_man"]);
    } catch (const BizError& e) {
      throw err::refused("订单【" + no + "】" + e.what());
    }
    if (sender) {
      in.doc["send_id"] = sender->id;
      in.doc["send_man"] = sender->block;
    }
    in.doc["remark"] = boundedText(entry, "remark", 200);
    takeGoods(sale, in.doc);
    // Each sale is inserted as soon as it passes, before later entries are checked.
    ids.push_back(insertDeliver(call, in));
  }
  return ids;
}

store::Statement saleDeliverOrdersRead(const std::string& companyId, const std::string& saleId) {
  // Orders sharing a create_time are ordered by _id, so repeated reads list them the same way.
  return {
      "SELECT _id, orders_no, state, source, express_code, express_name, express_no, "
      "fee_money, fee_paytype, doc FROM deliver_orders WHERE company_id = ? AND rel_id = ? "
      "AND void = 0 ORDER BY create_time, _id",
      {companyId, saleId}};
}

json saleDeliverOrdersOf(const store::Rows& rows) {
  json out = json::array();
  for (const auto& r : rows) {
    auto doc = actions::docOf(r.text("doc"));
    // The fee is returned in fen. remark and imgs default to "" and [] when doc lacks them.
    out.push_back({{"_id", r.text("_id")},
                   {"orders_no", r.text("orders_no")},
                   {"state", r.integer("state")},
                   {"source", r.text("source")},
                   {"express_code", r.text("express_code")},
                   {"express_name", r.text("express_name")},
                   {"express_no", r.text("express_no")},
                   {"fee_money", money::storedToFen(r.integer("fee_money"))},
                   {"fee_paytype", r.integer("fee_paytype")},
                   {"remark", doc.value("remark", json(""))},
                   {"imgs", doc.value("imgs", json::array())}});
  }
  return out;
}

json saleDeliverOrders(store::Connection& conn, const std::string& companyId,
                       const std::string& saleId) {
  auto read = saleDeliverOrdersRead(companyId, saleId);
  return saleDeliverOrdersOf(conn.query(read.sql, read.params));
}

bool hasLiveDelivery(store::Connection& conn, const std::string& companyId,
                     const std::string& saleId) {
  // True for any unvoided delivery order of the sale, whatever its source or state.
  return conn
      .queryOne(
          "SELECT 1 AS x FROM deliver_orders WHERE company_id = ? AND rel_id = ? AND void = 0",
          {companyId, saleId})
      .has_value();
}

}  // namespace pelor::delivery
