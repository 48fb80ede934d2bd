// deliver/orders/deployOrders and deleteOrdersExpress: waybill numbers of a delivery order.
// An order that has waybills answers them again for a reprint; a new number is taken only when
// asked (`forceAgain`) or when it has none. The platform is called outside any transaction:
// the order is read and checked first, the number taken, then the order written and checked
// again; a number the order can no longer take is given back.
#include <iostream>

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "delivery/courier_settings.h"
#include "delivery/deliver_store.h"
#include "delivery/delivery_actions.h"
#include "delivery/form_fields.h"
#include "delivery/sender_addresses.h"
#include "services/services.h"

namespace pelor::delivery {
namespace {

using actions::Call;
using nlohmann::json;

json answerOf(const std::vector<WaybillEntry>& waybills, int64_t state) {
  json rets = json::array();
  for (const auto& w : waybills) rets.push_back(waybillJson(w, true));
  return {{"express_rets", std::move(rets)}, {"state", state}};
}

courier::Party partyOf(const json& block) {
  auto regions = block.value("regions", json::array());
  auto region = [&](std::size_t i) {
    return i < regions.size() && regions[i].is_string() ? regions[i].get<std::string>() : "";
  };
  std::string mobile = block.value("mobile", ""), phone = block.value("telephone", "");
  return {block.value("contact", ""),
          mobile.empty() ? phone : mobile,
          phone,
          region(0),
          region(1),
          region(2),
          block.value("address", "")};
}

// The template a print names, or the first enabled one when it names none.
store::Row templateFor(Call& call, const std::string& waybillId) {
  const auto& company = call.member->companyId;
  auto row =
      waybillId.empty()
          ? call.conn.queryOne(
                "SELECT * FROM waybill_template WHERE company_id = ? AND "
                "state = 1 ORDER BY create_time, _id LIMIT 1",
                {company})
          : call.conn.queryOne("SELECT * FROM waybill_template WHERE company_id = ? AND _id = ?",
                               {company, waybillId});
  if (!row) throw err::refused(waybillId.empty() ? "请先设置快递模板" : "请选择快递模板");
  return *row;
}

// Everything a new number needs, read and checked before the platform is asked.
struct Ask {
  courier::WaybillAsk ask;
  std::string cpName;
  Sender sender;
};

Ask askFor(Call& call, const store::Row& order, const json& options) {
  auto tpl = templateFor(call, actions::textField(options, "waybillId"));
  auto tplDoc = actions::docOf(tpl.text("doc"));
  auto senderId = actions::textField(options, "senderId");
  if (senderId.empty()) senderId = tpl.text("sender_id");
  auto sender = enabledSender(call.conn, call.member->companyId, senderId);
  if (!sender) throw err::refused("请选择寄件地址");
  auto doc = actions::docOf(order.text("doc"));
  auto receiver = doc.value("rec_man", json::object());
  requireReceiver(receiver);
  Ask out{{}, tpl.text("cp_name"), *sender};
  auto& ask = out.ask;
  ask.token = courierToken(call.conn, call.member->companyId);
  if (ask.token.empty()) throw err::refused("请先完成菜鸟商家授权");
  ask.cpCode = tpl.text("cp_code");
  ask.layout = {tpl.text("layout_id"), "", tpl.text("layout_url")};
  ask.channelId = actions::textField(options, "channelId");
  if (ask.channelId.empty()) ask.channelId = tplDoc.value("channel_id", "");
  ask.orderNo = order.text("orders_no");
  ask.goodsName = doc.value("goods_name", "");
  ask.weightGrams = order.integer("weight");
  ask.volumeLitres = order.integer("volume");
  ask.sender = partyOf(sender->block);
  ask.recipient = partyOf(receiver);
  ask.serverUrl = call.baseUrl;
  return out;
}

// What a deploy decided before the platform: the waybills to answer again, or a number to take.
struct Plan {
  std::optional<json> answer;
  std::optional<Ask> ask;
};

// The print's options; the hook's 取单号 sends none.
json optionsOf(const Call& call) {
  auto options = call.data.is_object() ? call.data.value("data", json()) : json();
  if (options.is_null()) return json::object();
  if (!options.is_object()) throw err::badParam("参数格式错误: data");
  return options;
}

Plan planDeploy(Call& call) {
  auto options = optionsOf(call);
  auto order = requireDeliver(call);
  auto waybills = liveWaybills(call.conn, call.member->companyId, order.text("_id"));
  if (!waybills.empty() && !actions::flagField(options, "forceAgain")) {
    decideFor(call, DeliverAct::ReprintWaybills, order);
    return {answerOf(waybills, order.integer("state")), std::nullopt};
  }
  decideFor(call, DeliverAct::TakeWaybills, order);
  return {std::nullopt, askFor(call, order, options)};
}

// Appends the taken number to the order, which ships with it.
json keepWaybill(Call& call, const Ask& plan, const courier::Waybill& taken) {
  auto order = requireDeliver(call);
  decideFor(call, DeliverAct::TakeWaybills, order);
  const auto& company = call.member->companyId;
  auto now = call.services.clock.nowMs();
  auto id = order.text("_id");
  auto seq = call.conn
                 .queryOne(
                     "SELECT COALESCE(MAX(seq), 0) AS n FROM waybill WHERE company_id = ? "
                     "AND deliver_orders_id = ?",
                     {company, id})
                 ->integer("n");
  call.conn.execute(
      "INSERT INTO waybill (company_id, _id, deliver_orders_id, seq, cp_code, cp_name, "
      "waybill_code, print_data, create_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {company, newId(now), id, seq + 1, taken.cpCode, plan.cpName, taken.waybillCode,
       taken.printData.dump(), now});
  auto doc = actions::docOf(order.text("doc"));
  doc["send_id"] = plan.sender.id;
  doc["send_man"] = plan.sender.block;
  moveDeliver(call, order, 2, ", express_code = ?, express_name = ?, express_no = ?, doc = ?",
              {taken.cpCode, plan.cpName, taken.waybillCode, doc.dump()});
  return answerOf(liveWaybills(call.conn, company, id), 2);
}

json deployOrders(Call& call) {
  auto plan = store::inTransaction(call.conn, store::Connection::TxMode::Read,
                                   [&] { return planDeploy(call); });
  if (plan.answer) return *plan.answer;
  auto taken = call.services.courier->issue(plan.ask->ask);
  try {
    return actions::writeStep(call, [&] { return keepWaybill(call, *plan.ask, taken); });
  } catch (...) {
    cancelOnPlatform(call, {{"", taken.cpCode, plan.ask->cpName, taken.waybillCode, {}}});
    throw;
  }
}

// Keeps the order's courier fields on its last live waybill; without any, a shipped order
// waits for shipment again.
void afterRemoval(Call& call, const store::Row& order) {
  auto left = liveWaybills(call.conn, call.member->companyId, order.text("_id"));
  if (!left.empty()) {
    const auto& last = left.back();
    moveDeliver(call, order, static_cast<int>(order.integer("state")),
                ", express_code = ?, express_name = ?, express_no = ?",
                {last.cpCode, last.cpName, last.waybillCode});
    return;
  }
  moveDeliver(call, order,
              order.integer("state") == 2 ? 1 : static_cast<int>(order.integer("state")),
              ", express_code = '', express_name = '', express_no = ''");
}

json deleteOrdersExpress(Call& call) {
  auto removed = actions::writeStep(call, [&] {
    auto options = optionsOf(call);
    auto order = requireDeliver(call);
    decideFor(call, DeliverAct::RemoveWaybills, order);
    auto code = actions::textField(options, "waybillCode");
    auto cpCode = actions::textField(options, "cpCode");
    std::vector<WaybillEntry> gone;
    for (auto& w : liveWaybills(call.conn, call.member->companyId, order.text("_id")))
      if (code.empty() || (w.waybillCode == code && (cpCode.empty() || w.cpCode == cpCode)))
        gone.push_back(std::move(w));
    if (gone.empty()) throw err::refused(code.empty() ? "暂无运单数据" : "面单不存在");
    for (const auto& w : gone)
      call.conn.execute("UPDATE waybill SET removed = 1 WHERE company_id = ? AND _id = ?",
                        {call.member->companyId, w.id});
    afterRemoval(call, order);
    return gone;
  });
  cancelOnPlatform(call, removed);
  return nullptr;
}

}  // namespace

void cancelOnPlatform(Call& call, const std::vector<WaybillEntry>& waybills) {
  if (waybills.empty()) return;
  // The order is right already: a number the platform fails to take back stays unused there.
  std::string token;
  try {
    token = courierToken(call.conn, call.member->companyId);
  } catch (const std::exception& e) {
    std::cerr << "[courier] cancel skipped: " << e.what() << std::endl;
    return;
  }
  for (const auto& w : waybills) {
    try {
      call.services.courier->cancel(token, w.cpCode, w.waybillCode);
    } catch (const std::exception& e) {
      std::cerr << "[courier] cancel of " << w.waybillCode << " failed: " << e.what() << std::endl;
    }
  }
}

void registerWaybillActions(actions::ActionTable& table) {
  using actions::Tx;
  auto takers = actions::anyOf({"deliver-orders-print", "deliver-orders-deploy"});
  table.add("deliver/orders/deployOrders", takers, Tx::Own, deployOrders);
  table.add("deliver/orders/deleteOrdersExpress", takers, Tx::Own, deleteOrdersExpress);
}

}  // namespace pelor::delivery
