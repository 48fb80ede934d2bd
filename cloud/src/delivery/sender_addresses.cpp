/*
 * Serves the company's sender address book: a paged list filtered by state and keyword, a checked
 * save that inserts or updates, and a delete that is refused while a waybill template points at
 * the address. Each row keeps contact, phones, full address and state in columns, and the address,
 * region list and region code in a JSON doc. rowJson merges the two, senderOf reshapes that into
 * the address block a delivery order carries, and pickerJson masks phones for members without the
 * delivery order permissions. Every query is scoped by company_id, and the two exported lookups
 * return only rows with state 1.
 */
#include "delivery/sender_addresses.h"

#include <regex>

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "delivery/form_fields.h"
#include "services/services.h"
#include "store/dialect.h"

namespace pelor::delivery {
namespace {

using actions::Call;
using nlohmann::json;

// The columns read by the list and by both sender lookups; rowJson needs all of them, doc
// included.
constexpr const char* kColumns = "_id, contact, mobile, telephone, addressfull, state, doc";

bool isMobile(const std::string& value) {
  // Eleven digits, a 1 then 3 to 9: "13812345678" matches, "12812345678" does not.
  static const std::regex pattern("^1[3-9][0-9]{9}$");
  return std::regex_match(value, pattern);
}

// An optional area code, hyphens, seven or eight digits not starting with 0, an extension.
bool isTelephone(const std::string& value) {
  // For example "010-12345678-12" matches (area code 010, number, extension 12), as does a bare
  // "12345678".
  static const std::regex pattern("^(0[0-9]{2,3})?-*[1-9][0-9]{6,7}(-[0-9]{1,4})?$");
  return std::regex_match(value, pattern);
}

json rowJson(const store::Row& r) {
  // Missing doc keys fall back to "" or an empty array, so the answer always carries every key.
  auto doc = actions::docOf(r.text("doc"));
  return {{"_id", r.text("_id")},
          {"contact", r.text("contact")},
          {"mobile", r.text("mobile")},
          {"telephone", r.text("telephone")},
          {"address", doc.value("address", json(""))},
          {"regions", doc.value("regions", json::array())},
          {"regioncode", doc.value("regioncode", json(""))},
          {"addressfull", r.text("addressfull")},
          {"state", r.integer("state")}};
}

Sender senderOf(const store::Row& r) {
  auto row = rowJson(r);
  // The address book has no name, so a sender block's name is always empty.
  json block = {{"name", ""},
                {"contact", row["contact"]},
                {"mobile", row["mobile"]},
                {"telephone", row["telephone"]},
                {"address", row["address"]},
                {"regions", row["regions"]},
                {"regioncode", row["regioncode"]},
                {"addressfull", row["addressfull"]}};
  return {r.text("_id"), std::move(block)};
}

// A phone as the address picker shows it: a mobile's middle four digits masked.
std::string maskedPhone(const std::string& phone) {
  // Only strings of exactly eleven digits are masked: "13812345678" becomes "138****5678";
  // anything else is shown as stored.
  static const std::regex mobile("^[0-9]{11}$");
  return std::regex_match(phone, mobile) ? phone.substr(0, 3) + "****" + phone.substr(7) : phone;
}

// What the address picker of the waybill forms shows: the contact, the phone masked and the
// address. Phones in clear and the address's parts are for the address page.
json pickerJson(const store::Row& r) {
  auto mobile = r.text("mobile");
  return {{"_id", r.text("_id")},
          {"contact", r.text("contact")},
          {"mobile", maskedPhone(mobile)},
          {"telephone", mobile.empty() ? maskedPhone(r.text("telephone")) : ""},
          {"addressfull", r.text("addressfull")},
          {"state", r.integer("state")}};
}

json listAddress(Call& call) {
  std::string where = " FROM sender_address WHERE company_id = ?";
  store::Params params{call.member->companyId};
  // A missing state reads as -1, which skips the filter and lists every state.
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0) {
    where += " AND state = ?";
    params.emplace_back(state);
  }
  // The address page's codes; pickers find an address by contact or address only.
  const bool full = call.member->holdsAny({"deliver-orders-query", "deliver-orders-create"});
  if (auto keyword = actions::keywordField(call.data); !keyword.empty()) {
    std::vector<std::string> columns{"contact", "addressfull"};
    if (full) columns.insert(columns.end(), {"mobile", "telephone"});
    store::sql::containsText(call.conn.dialect(), columns, keyword).andInto(where, params);
  }
  auto page = actions::pagingOf(call.data);
  // The count runs before paging values are appended to the shared params, so its placeholders
  // still match.
  auto total = call.conn.queryOne("SELECT COUNT(*) AS n" + where, params)->integer("n");
  params.insert(params.end(), {page.pageSize, page.offset()});
  json rows = json::array();
  // Newest first, with _id breaking ties so rows created in the same millisecond keep a stable
  // order across pages.
  for (const auto& r : call.conn.query(std::string("SELECT ") + kColumns + where +
                                           " ORDER BY create_time DESC, _id DESC LIMIT ? OFFSET ?",
                                       params))
    rows.push_back(full ? rowJson(r) : pickerJson(r));
  return actions::pageAnswer(std::move(rows), total);
}

struct AddressForm {
  std::string contact, mobile, telephone, address, regioncode, addressfull;
  json regions;
  int64_t state = 1;
};

AddressForm readForm(const json& data) {
  // The fields must sit in an object under "data"; any other shape is a bad parameter, not a
  // refusal.
  auto form = data.is_object() ? data.value("data", json()) : json();
  if (!form.is_object()) throw err::badParam("参数格式错误: data");
  auto block = addressBlock(form, "data");
  // Aggregate order follows the struct's fields; regions is last, and state keeps its default
  // until switchField sets it.
  AddressForm a{block["contact"],    block["mobile"],      block["telephone"], block["address"],
                block["regioncode"], block["addressfull"], block["regions"]};
  // Counted in UTF-8 characters, so a two-character Chinese name passes the minimum of 2 although
  // it is six bytes.
  auto length = text::utf8Length(a.contact);
  if (length == 0) throw err::refused("请填写联系人名称");
  if (length < 2 || length > 16) throw err::refused("长度在 2 - 16个字符");
  if (a.mobile.empty() && a.telephone.empty()) throw err::refused("手机号或电话号必填一个");
  if (!a.mobile.empty() && !isMobile(a.mobile)) throw err::refused("请填写正确的手机号");
  // The 5 to 14 bound counts bytes and is checked alongside the pattern; either failing refuses
  // the number.
  if (!a.telephone.empty() &&
      (a.telephone.size() < 5 || a.telephone.size() > 14 || !isTelephone(a.telephone)))
    throw err::refused("请填写正确的电话号码");
  if (a.regions.empty()) throw err::refused("请选择所在地区");
  if (a.address.empty()) throw err::refused("请填写详细地址");
  a.state = actions::switchField(form);
  return a;
}

json saveAddress(Call& call) {
  auto a = readForm(call.data);
  auto id = actions::textField(call.data, "id");
  const auto& company = call.member->companyId;
  auto now = call.services.clock.nowMs();
  json doc = {{"address", a.address}, {"regions", a.regions}, {"regioncode", a.regioncode}};
  // An empty id inserts with a fresh clock-based id. Otherwise the update must touch a row of this
  // company, and zero rows means the id is unknown here.
  if (id.empty()) {
    id = newId(now);
    call.conn.execute(
        "INSERT INTO sender_address (company_id, _id, contact, mobile, telephone, addressfull, "
        "state, doc, create_time, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {company, id, a.contact, a.mobile, a.telephone, a.addressfull, a.state, doc.dump(), now,
         now});
    return {{"_id", id}};
  }
  if (call.conn.execute("UPDATE sender_address SET contact = ?, mobile = ?, telephone = ?, "
                        "addressfull = ?, state = ?, doc = ?, update_time = ? WHERE company_id = "
                        "? AND _id = ?",
                        {a.contact, a.mobile, a.telephone, a.addressfull, a.state, doc.dump(), now,
                         company, id}) == 0)
    throw err::refused("记录不存在");
  return {{"_id", id}};
}

json deleteAddress(Call& call) {
  auto id = actions::textField(call.data, "id");
  const auto& company = call.member->companyId;
  // Any template naming this sender blocks the delete, whatever that template's state.
  if (call.conn.queryOne(
          "SELECT 1 AS x FROM waybill_template WHERE company_id = ? AND sender_id = ?",
          {company, id}))
    throw err::refused("该地址已被快递模板使用，不能删除");
  if (call.conn.execute("DELETE FROM sender_address WHERE company_id = ? AND _id = ?",
                        {company, id}) == 0)
    throw err::refused("记录不存在");
  return nullptr;
}

}  // namespace

std::optional<Sender> enabledSender(store::Connection& conn, const std::string& companyId,
                                    const std::string& id) {
  // A disabled or unknown id answers nullopt alike, so callers cannot tell them apart.
  auto r = conn.queryOne(std::string("SELECT ") + kColumns +
                             " FROM sender_address WHERE company_id = ? AND _id = ? AND state = 1",
                         {companyId, id});
  if (!r) return std::nullopt;
  return senderOf(*r);
}

std::optional<Sender> defaultSender(store::Connection& conn, const std::string& companyId) {
  // The oldest enabled address is the default; _id breaks ties on create_time.
  auto r = conn.queryOne(std::string("SELECT ") + kColumns +
                             " FROM sender_address WHERE company_id = ? AND state = 1 ORDER BY "
                             "create_time, _id LIMIT 1",
                         {companyId});
  if (!r) return std::nullopt;
  return senderOf(*r);
}

void registerAddressActions(actions::ActionTable& table) {
  using actions::Tx;
  // Anyone may list, since members without the delivery permissions get the masked picker view;
  // saving and deleting need their own permissions.
  table.add("deliver/address/listAddress", actions::anyMember(), Tx::Read, listAddress);
  table.add("deliver/address/saveAddress", actions::anyOf({"deliver-orders-create"}), Tx::Write,
            saveAddress);
  table.add("deliver/address/deleteAddress", actions::anyOf({"deliver-orders-delete"}), Tx::Write,
            deleteAddress);
}

}  // namespace pelor::delivery
