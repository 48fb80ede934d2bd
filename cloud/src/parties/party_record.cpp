/*
 * Validates and shapes the records customers and suppliers share. readPartyForm runs each posted
 * field through the checkers here (bounded text, text lists, identity, telephone, credit limit,
 * owned pictures) into a PartyForm whose doc holds the free fields, and liveCode and searchText
 * supply the stored code and the lower-cased search column. Going the other way, baseFilter builds
 * a Filter with the company id as its first parameter, Filter::from turns it into a FROM/WHERE
 * clause, listPage reads one page with it, and partyJson merges each row's typed columns over its
 * doc. Each PartyKind is a function-local static built once, on first use.
 */
#include "parties/party_record.h"

#include <map>
#include <regex>

#include "actions/keyword_page.h"
#include "actions/params.h"
#include "actions/pictures.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/money.h"
#include "core/pinyin.h"
#include "core/text.h"
#include "files/file_storage.h"
#include "parties/parties_schema.h"
#include "settings/numbering.h"

namespace pelor::parties {
namespace {

using nlohmann::json;

// The value is trimmed before it is measured, and the limit counts what text::utf8Length returns,
// not bytes; a missing key falls back to whatever actions::remarkOr(key) supplies.
std::string boundedText(const json& data, const char* key, std::size_t max) {
  auto value = text::trim(actions::textField(data, key, actions::remarkOr(key)));
  if (text::utf8Length(value) > max)
    throw err::badParam(std::string(key) + "不超过" + std::to_string(max) + "个字符");
  return value;
}

// A list longer than maxItems, or any item that is not a string or is too long, rejects the whole
// field; for example, regions with 5 entries fails against its limit of 4.
json textList(const json& data, const char* key, std::size_t maxItems, std::size_t maxLength) {
  json out = json::array();
  auto list = actions::listField(data, key);
  if (list.size() > maxItems) throw err::badParam(std::string("参数格式错误: ") + key);
  for (const auto& item : list) {
    if (!item.is_string() || text::utf8Length(item.get<std::string>()) > maxLength)
      throw err::badParam(std::string("参数格式错误: ") + key);
    out.push_back(item);
  }
  return out;
}

// A missing or null identity gives an empty object. Otherwise all four keys are always written,
// each trimmed and at most 64 characters, and any other key in the posted object is dropped.
json identityOf(const json& data) {
  json out = json::object();
  auto it = data.find("identity");
  if (it == data.end() || it->is_null()) return out;
  if (!it->is_object()) throw err::badParam("参数格式错误: identity");
  for (const char* key : {"business_name", "business_no", "bank_name", "bank_accno"})
    out[key] = boundedText(*it, key, 64);
  return out;
}

// An empty stored path stays "", so a missing picture never becomes the bare base address.
std::string fileUrl(const std::string& base, const std::string& path) {
  return path.empty() ? "" : base + files::FileStorage::urlPath(path);
}

}  // namespace

// Customers keep four more free text fields than suppliers, and readPartyForm writes each
// extraTexts key into the doc with a 64-character limit.
const PartyKind& customerKind() {
  static const PartyKind kind{PartyType::Customer,
                              "store",
                              "KH",
                              "客户",
                              &kStoreSearch,
                              {"qq", "weixin", "email", "postal"}};
  return kind;
}

const PartyKind& supplierKind() {
  static const PartyKind kind{PartyType::Supplier, "supplier", "GY", "供应商",
                              &kSupplierSearch,    {}};
  return kind;
}

// The name is trimmed before the empty check, so a name of only spaces is refused as missing.
std::string checkedName(const PartyKind& kind, const std::string& raw) {
  auto name = text::trim(raw);
  if (name.empty()) throw err::badParam("请输入" + kind.label + "名称");
  if (text::utf8Length(name) > 50) throw err::badParam("姓名不超过50个字符");
  actions::requirePlainText(name, kind.label + "名称");
  return name;
}

// An empty number is accepted as is. Otherwise it must be at most 24 bytes and match one pattern
// whole: 13800000000 matches mobile, and 0755-7654321 matches fixedLine (area code, dash, 7
// digits).
std::string checkedTelephone(const std::string& raw) {
  static const std::regex mobile(R"(^1[3-9]\d{9}$)");
  static const std::regex fixedLine(R"(^(?:0\d{2,3})?-*[1-9]\d{6,7}(?:-\d{1,4})?$)");
  auto phone = text::trim(raw);
  if (phone.empty()) return phone;
  if (phone.size() > 24 || !(std::regex_match(phone, mobile) || std::regex_match(phone, fixedLine)))
    throw err::badParam("联系电话格式不正确");
  return phone;
}

// Null or an empty string means no limit (0). Anything money::fenToStored cannot read is refused,
// and a negative amount is checked after conversion.
int64_t checkedLimit(const json& value) {
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return 0;
  auto tenths = money::fenToStored(value);
  if (!tenths) throw err::badParam("信用额度格式错误");
  if (*tenths < 0) throw err::badParam("信用额度不能为负数");
  return *tenths;
}

// Fields are checked in this fixed order and the first failure throws, so this order decides which
// error the page sees; only the fields written here reach the form.
PartyForm readPartyForm(const actions::Call& call, const PartyKind& kind, const json& data) {
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  PartyForm form;
  form.name = checkedName(kind, actions::textField(data, "name"));
  form.code = boundedText(data, "code", 32);
  form.state = actions::switchField(data);
  form.maxDebt = checkedLimit(data.value("max_debt_amount", json()));
  auto& doc = form.doc;
  doc["contact"] = boundedText(data, "contact", 50);
  doc["telephone"] = checkedTelephone(actions::textField(data, "telephone"));
  doc["address"] = boundedText(data, "address", 100);
  doc["remark"] = boundedText(data, "remark", 200);
  doc["regioncode"] = boundedText(data, "regioncode", 12);
  doc["regions"] = textList(data, "regions", 4, 50);
  for (const auto& key : kind.extraTexts) doc[key] = boundedText(data, key.c_str(), 64);
  doc["show_identity"] = actions::flagField(data, "show_identity");
  doc["identity"] = identityOf(data);
  json imgs = json::array();
  auto pictures = actions::listField(data, "imgs");
  // More than three addresses are refused before any is checked. Each address then goes through
  // actions::ownPicture, and the first result also fills the single img field ("" when there is
  // none).
  if (pictures.size() > 3) throw err::badParam("最多上传3张图片");
  for (const auto& address : pictures) {
    if (!address.is_string()) throw err::badParam("参数格式错误: imgs");
    imgs.push_back(actions::ownPicture(call, address.get<std::string>()));
  }
  doc["img"] = imgs.empty() ? json("") : imgs[0];
  doc["imgs"] = std::move(imgs);
  return form;
}

// live covers codes held by undeleted records of the company other than exceptId, so re-saving a
// record with its own unchanged code is not a clash.
std::string liveCode(store::Connection& conn, const PartyKind& kind, const std::string& companyId,
                     const std::string& code, const std::string& exceptId) {
  settings::InUse live{
      kind.table, "code", "company_id = ? AND deleted = 0 AND _id <> ?", {companyId, exceptId}};
  // An empty code is filled by settings::nextMasterCode from the kind's prefix, tested against the
  // same live set.
  if (code.empty())
    return settings::nextMasterCode(conn, companyId, kind.table, kind.codePrefix, live);
  if (settings::inUse(conn, live, code)) throw err::refused(kind.label + "编号已存在");
  return code;
}

// Parts are joined by single spaces with empty ones kept, so a missing contact leaves two spaces
// in a row. The pinyin initials of the name are appended before the whole string is lower-cased.
std::string searchText(const PartyForm& form) {
  std::string out = form.name + " " + form.code;
  for (const char* key : {"contact", "telephone", "remark"})
    out += " " + form.doc.value(key, std::string());
  out += " " + pinyin::initials(form.name);
  return text::lower(out);
}

// Typed columns overwrite doc keys of the same name, and the limit stored in tenths of a fen goes
// back to fen through money::storedToFen. Non-string picture entries are dropped, and the rest
// become full addresses under fileBase.
json partyJson(const store::Row& row, const std::string& fileBase) {
  auto out = actions::docOf(row.text("doc"));
  out["_id"] = row.text("_id");
  out["code"] = row.text("code");
  out["name"] = row.text("name");
  out["state"] = row.integer("state");
  out["max_debt_amount"] = money::storedToFen(row.integer("max_debt_amount"));
  out["create_time"] = row.integer("create_time");
  json imgs = json::array();
  for (const auto& img : out.value("imgs", json::array()))
    if (img.is_string()) imgs.push_back(fileUrl(fileBase, img.get<std::string>()));
  out["img"] = imgs.empty() ? json("") : imgs[0];
  out["imgs"] = std::move(imgs);
  return out;
}

// Each condition is joined with AND, and its parameters follow those already held, so the
// parameter order matches the order of the placeholders in where.
void Filter::add(std::string sql, store::Params more) {
  where += " AND " + sql;
  params.insert(params.end(), more.begin(), more.end());
}

std::string Filter::from(const std::string& table) const {
  // With a keyword the few search hits should drive the query. A search index that leads the
  // join fixes that; without one, an expression on company_id keeps the planner from walking
  // the company's whole time index instead.
  bool tableAlone = source.empty();
  const char* company = byKeyword && tableAlone ? "p.company_id || '' = ?" : "p.company_id = ?";
  // A source taken from the search index must itself define the alias p, since the company and
  // deleted conditions refer to p.
  return " FROM " + (tableAlone ? table + " p" : source) + " WHERE " + company +
         " AND p.deleted = 0" + where;
}

Filter baseFilter(const actions::Call& call, const PartyKind& kind) {
  Filter f;
  // The company id goes first because from() puts the company placeholder before every other
  // condition.
  f.params.push_back(call.member->companyId);
  auto keyword = text::lower(actions::keywordField(call.data));
  if (!keyword.empty()) {
    // Where the index serves the term it is the outer loop of a join: each hit is looked up
    // once by rowid, with no temporary table of hits as `rowid IN (…)` builds.
    auto hit = store::sql::searchFrom(call.conn.dialect(), *kind.search, "p", keyword);
    // When the index does not lead, the table is read alone and only the hit condition narrows it.
    if (hit.indexLeads) f.source = std::move(hit.from);
    f.where += hit.condition.sql;
    f.params.insert(f.params.end(), hit.condition.params.begin(), hit.condition.params.end());
    f.byKeyword = true;
  }
  // A state below zero, including the default -1 when the field is absent, means no state filter.
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0)
    f.add("p.state = ?", {state});
  auto ids = actions::listField(call.data, "ids");
  // At most 500 ids are accepted, each a string with one placeholder; for example, three ids give
  // "p._id IN (?, ?, ?)".
  if (ids.size() > 500) throw err::badParam("参数格式错误: ids");
  if (!ids.empty()) {
    std::string marks;
    store::Params values;
    for (const auto& id : ids) {
      if (!id.is_string()) throw err::badParam("参数格式错误: ids");
      marks += marks.empty() ? "?" : ", ?";
      values.push_back(id.get<std::string>());
    }
    f.add("p._id IN (" + marks + ")", values);
  }
  return f;
}

ListPage listPage(store::Connection& conn, const std::string& table, const std::string& companyId,
                  const Filter& f, const actions::Paging& page) {
  const auto from = f.from(table);
  const std::string order = " ORDER BY p.create_time DESC, p._id DESC";
  ListPage out;
  // Without a keyword, listPage counts the matching rows, then reads the page by appending LIMIT
  // and OFFSET values to the filter's parameters.
  if (!f.byKeyword) {
    out.total = conn.queryOne("SELECT COUNT(*) AS n" + from, f.params)->integer("n");
    auto params = f.params;
    params.insert(params.end(), {page.pageSize, page.offset()});
    out.rows = conn.query("SELECT p.*" + from + order + " LIMIT ? OFFSET ?", params);
    return out;
  }
  // Only the page's rows are read whole.
  auto hits = actions::keywordPage(conn, "p", from, f.params, page);
  out.total = hits.total;
  if (hits.ids.empty()) return out;
  // The company id leads because it binds the first placeholder of the query below.
  store::Params ids{companyId};
  std::string marks;
  for (const auto& id : hits.ids) {
    ids.push_back(id);
    marks += marks.empty() ? "?" : ", ?";
  }
  std::map<std::string, store::Row> byId;
  for (auto& r : conn.query(
           "SELECT * FROM " + table + " p WHERE p.company_id = ? AND p._id IN (" + marks + ")",
           ids))
    byId.emplace(r.text("_id"), std::move(r));
  for (const auto& id : hits.ids)
    if (auto it = byId.find(id); it != byId.end()) out.rows.push_back(std::move(it->second));
  return out;
}

std::string memberName(store::Connection& conn, const std::string& companyId,
                       const std::string& memberId) {
  // An empty id returns "" without a query. The lookup does not test deleted, so the name of a
  // removed member is still found.
  if (memberId.empty()) return "";
  auto row = conn.queryOne("SELECT name FROM member WHERE company_id = ? AND _id = ?",
                           {companyId, memberId});
  return row ? row->text("name") : "";
}

// Unlike memberName, only undeleted members of the company count.
bool isMember(store::Connection& conn, const std::string& companyId, const std::string& memberId) {
  return conn
      .queryOne("SELECT 1 AS x FROM member WHERE company_id = ? AND _id = ? AND deleted = 0",
                {companyId, memberId})
      .has_value();
}

}  // namespace pelor::parties
