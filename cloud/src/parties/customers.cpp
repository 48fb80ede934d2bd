// store/index/*: the customer list, record, save, delete and batch tags and groups.
#include "parties/customers.h"

#include <map>
#include <set>

#include "actions/params.h"
#include "actions/records.h"
#include "catalog/catalog.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/money.h"
#include "core/pinyin.h"
#include "core/text.h"
#include "parties/parties_actions.h"
#include "parties/party_groups.h"
#include "services/services.h"
#include "store/dialect.h"

namespace pelor::parties {
namespace {

using actions::Call;
using nlohmann::json;

// This is the party type name for this table, used for group paths and as the tag type.
const char* const kType = "store";

std::string marks(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

// Builds the group path as stored in cate_path: {"a", "b"} gives "/a/b/", and no ids give "". The
// slashes around every id let customerFilter match "/id/" at any level.
std::string pathText(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += "/" + id;
  return out.empty() ? out : out + "/";
}

// Reverses pathText, reading from the character after the leading slash: "/a/b/" gives {"a", "b"}.
// Only segments closed by a slash are returned, so "" gives none.
std::vector<std::string> pathIds(const std::string& path) {
  std::vector<std::string> ids;
  std::size_t from = 1;
  for (auto to = path.find('/', from); to != std::string::npos; to = path.find('/', from)) {
    ids.push_back(path.substr(from, to - from));
    from = to + 1;
  }
  return ids;
}

// Without this permission a member sees only customers whose create_mid is their own member id.
bool seesAll(const Call& call) { return call.member->holdsAny({"query-store-all"}); }

}  // namespace

// Returns the statement for one live customer of the caller's company. It applies no visibility
// check of its own.
store::Statement customerRead(const Call& call, const std::string& id) {
  return {"SELECT * FROM store WHERE company_id = ? AND _id = ? AND deleted = 0",
          {call.member->companyId, id}};
}

namespace {

// A live customer the caller may see; refuses any other id alike.
store::Row visibleCustomer(Call& call, const std::string& id) {
  auto read = customerRead(call, id);
  auto row = call.conn.queryOne(read.sql, read.params);
  // A missing customer and one owned by someone else get the same refusal, so the reply does not
  // reveal which case applies.
  if (!row || (!seesAll(call) && row->text("create_mid") != call.member->memberId))
    throw err::refused("客户不存在");
  return *row;
}

// Refuses a list longer than max or one with any non-string entry. Duplicates are kept.
std::vector<std::string> idList(const json& data, const char* key, std::size_t max) {
  std::vector<std::string> ids;
  auto list = actions::listField(data, key);
  if (list.size() > max) throw err::badParam(std::string("参数格式错误: ") + key);
  for (const auto& id : list) {
    if (!id.is_string()) throw err::badParam(std::string("参数格式错误: ") + key);
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

json listCustomers(Call& call, const BalanceSources& ledgers) {
  auto listed = listPage(call.conn, "store", call.member->companyId, customerFilter(call),
                         actions::pagingOf(call.data));
  // Balances are computed only when the page asks for them with hasAccount.
  auto withAccount = actions::flagField(call.data, "hasAccount");
  auto records = readCustomers(call, listed.rows, withAccount ? &ledgers : nullptr);
  return actions::pageAnswer(json(std::move(records)), listed.total);
}

json getCustomer(Call& call, const BalanceSources& ledgers) {
  auto row = visibleCustomer(call, actions::textField(call.data, "storeId"));
  // Reuses the list reader on one row, always with balances.
  return readCustomers(call, {row}, &ledgers).front();
}

// An absent or null value gives 1000, the top of the accepted 0 to 1000 range in the two-decimal
// stored form. A value outside that range, or one that cannot be read, refuses the save.
int64_t discountRate(const json& data) {
  auto value = data.value("sale_discount_rate", json());
  if (value.is_null()) return 1000;
  auto rate = money::fromJson(value, 2);
  if (!rate || *rate < 0 || *rate > 1000) throw err::badParam("折扣率应在0-10之间");
  return *rate;
}

CustomerInput readInput(Call& call, const json& data) {
  CustomerInput in;
  in.form = readPartyForm(call, customerKind(), data);
  auto& doc = in.form.doc;
  // Each of the two area lists holds at most 20 strings of at most 64 characters.
  for (const char* key : {"area_ids", "area_names"}) {
    json items = json::array();
    for (const auto& item : idList(data, key, 20)) {
      if (text::utf8Length(item) > 64) throw err::badParam(std::string("参数格式错误: ") + key);
      items.push_back(item);
    }
    doc[key] = std::move(items);
  }
  // Location is kept as any JSON value whose serialized text is at most 1024 bytes.
  auto location = data.value("location", json());
  if (!location.is_null() && location.dump().size() > 1024)
    throw err::badParam("参数格式错误: location");
  doc["location"] = location;
  in.saleGrade = actions::enumField(data, "sale_grade", 0, catalog::enum_values("PRICE_LEVELS"),
                                    "售价等级不符合规则");
  in.discountRate = discountRate(data);
  // Up to 16 ids are accepted, but only the last one is passed to groupPath. No ids leave catePath
  // empty, which stores an ungrouped customer.
  auto cates = idList(data, "cate_ids", 16);
  if (!cates.empty())
    in.catePath = groupPath(call.conn, call.member->companyId, kType, cates.back());
  return in;
}

json saveCustomer(Call& call) {
  auto data = call.data.value("data", json());
  auto in = readInput(call, data);
  // An empty storeId creates a customer. Otherwise the target must be visible to the caller and
  // changeable by them before anything is written.
  auto id = actions::textField(call.data, "storeId");
  std::string currentOwner;
  if (!id.empty()) {
    currentOwner = visibleCustomer(call, id).text("create_mid");
    checkMayChange(call, currentOwner);
  }
  in.ownerMid = ownerFor(call, actions::textField(data, "create_mid"), currentOwner);
  in.form.code = liveCode(call.conn, customerKind(), call.member->companyId, in.form.code, id);
  return {{"_id",
           writeCustomer(call.conn, call.member->companyId, id, in, call.services.clock.nowMs())}};
}

json removeCustomer(Call& call, const BalanceSources& ledgers) {
  const auto& company = call.member->companyId;
  auto id = actions::textField(call.data, "storeId");
  checkMayChange(call, visibleCustomer(call, id).text("create_mid"));
  // Figures are computed for this one id, and any nonzero debt or balance refuses the delete.
  if (!figuresOf(call.conn, company, PartyType::Customer, {id}, ledgers)[id].isZero())
    throw err::refused("该客户还有欠款或余额，不能删除");
  // Soft delete: documents keep naming the customer, and its code is free again.
  call.conn.execute(
      "UPDATE store SET deleted = 1, update_time = ? WHERE company_id = ? AND _id = ?",
      {call.services.clock.nowMs(), company, id});
  return nullptr;
}

// The customers a batch names, each one the caller may change.
std::vector<std::string> batchCustomers(Call& call) {
  // Accepts up to 1000 ids. Every one is checked before any write, so one hidden or unchangeable
  // customer refuses the whole batch.
  auto ids = idList(call.data, "storeIds", 1000);
  if (ids.empty()) throw err::badParam("请先勾选客户");
  for (const auto& id : ids) checkMayChange(call, visibleCustomer(call, id).text("create_mid"));
  return ids;
}

json setTags(Call& call) {
  const auto& company = call.member->companyId;
  auto stores = batchCustomers(call);
  auto tags = idList(call.data, "tagIds", 100);
  // Duplicates are dropped so each tag is checked and linked once. Every tag must exist in this
  // company as a customer tag.
  std::set<std::string> unique(tags.begin(), tags.end());
  for (const auto& tag : unique)
    if (!call.conn.queryOne("SELECT 1 AS x FROM tag WHERE company_id = ? AND _id = ? AND type = ?",
                            {company, tag, kType}))
      throw err::refused("标签不存在");
  // Tags are replaced, not added: each store's links are deleted first, so an empty tagIds clears
  // them.
  for (const auto& store : stores) {
    call.conn.execute("DELETE FROM store_tag WHERE company_id = ? AND store_id = ?",
                      {company, store});
    for (const auto& tag : unique)
      call.conn.execute("INSERT INTO store_tag (company_id, store_id, tag_id) VALUES (?, ?, ?)",
                        {company, store, tag});
  }
  return nullptr;
}

json setCates(Call& call) {
  const auto& company = call.member->companyId;
  auto stores = batchCustomers(call);
  // Accepts at most one group. With none, an empty path is written, which ungroups the customers.
  auto cates = idList(call.data, "cateIds", 1);
  auto path = cates.empty() ? std::vector<std::string>{}
                            : groupPath(call.conn, company, kType, cates.front());
  auto now = call.services.clock.nowMs();
  for (const auto& store : stores)
    call.conn.execute(
        "UPDATE store SET cate_path = ?, update_time = ? WHERE company_id = ? AND _id = ?",
        {pathText(path), now, company, store});
  return nullptr;
}

}  // namespace

// Holders of update-store-all may change any customer. Everyone else may change only their own
// customers and is refused as forbidden otherwise.
void checkMayChange(const Call& call, const std::string& ownerMid) {
  if (call.member->holdsAny({"update-store-all"}) || ownerMid == call.member->memberId) return;
  throw err::forbidden();
}

// Only a caller with all rights can pick an owner, and the pick must be a member of the company.
// Otherwise, or with no pick, a new customer goes to the caller and an existing one keeps its
// current owner.
std::string ownerFor(const Call& call, const std::string& wanted, const std::string& current) {
  bool isNew = current.empty();
  if (!call.member->allRights() || wanted.empty()) return isNew ? call.member->memberId : current;
  if (!isMember(call.conn, call.member->companyId, wanted)) throw err::refused("关联员工不存在");
  return wanted;
}

// A non-throwing form of the visibility rule in visibleCustomer, reading only create_mid.
bool customerVisible(const Call& call, const std::string& id) {
  auto row = call.conn.queryOne(
      "SELECT create_mid FROM store WHERE company_id = ? AND _id = ? AND deleted = 0",
      {call.member->companyId, id});
  return row && (seesAll(call) || row->text("create_mid") == call.member->memberId);
}

std::string visibleCustomerName(Call& call, const std::string& id) {
  return visibleCustomer(call, id).text("name");
}

// Inserts when id is empty and returns the new id; otherwise it updates that row and returns id.
// The twelve shared values follow the column order of both statements. The insert prepends id and
// company and appends now again as create_time, and the update appends company and id for its
// WHERE clause.
std::string writeCustomer(store::Connection& conn, const std::string& company,
                          const std::string& id, const CustomerInput& in, int64_t now) {
  const auto& f = in.form;
  store::Params values{
      f.code,       f.name,       pinyin::initials(f.name), searchText(f), f.state,
      in.ownerMid,  in.saleGrade, in.discountRate,          f.maxDebt,     pathText(in.catePath),
      f.doc.dump(), now};
  if (id.empty()) {
    auto newIdText = newId(now);
    values.insert(values.begin(), {newIdText, company});
    values.push_back(now);
    conn.execute(
        "INSERT INTO store (_id, company_id, code, name, pinyin, search_text, state, create_mid, "
        "sale_grade, sale_discount_rate, max_debt_amount, cate_path, doc, update_time, "
        "create_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        values);
    return newIdText;
  }
  values.push_back(company);
  values.push_back(id);
  conn.execute(
      "UPDATE store SET code = ?, name = ?, pinyin = ?, search_text = ?, state = ?, "
      "create_mid = ?, sale_grade = ?, sale_discount_rate = ?, max_debt_amount = ?, "
      "cate_path = ?, doc = ?, update_time = ? WHERE company_id = ? AND _id = ?",
      values);
  return id;
}

// Extends the shared party filter with an owner limit for members who cannot see all customers,
// then an optional group and an optional tag.
Filter customerFilter(Call& call) {
  auto f = baseFilter(call, customerKind());
  if (!seesAll(call)) f.add("p.create_mid = ?", {call.member->memberId});
  // Matching "/id/" anywhere in the slash-delimited path finds the group at any level of a
  // customer's path. It never matches a longer id that merely contains this one.
  if (auto cate = actions::idField(call.data, "cateId"); !cate.empty())
    f.add("p.cate_path LIKE ? ESCAPE '\\'", {store::sql::likeAnywhere("/" + cate + "/")});
  if (auto tag = actions::textField(call.data, "tagId"); !tag.empty())
    f.add(
        "EXISTS (SELECT 1 FROM store_tag t WHERE t.company_id = p.company_id AND "
        "t.store_id = p._id AND t.tag_id = ?)",
        {tag});
  return f;
}

// Builds page records for the given rows, in their order. Tags and member names are each read in
// one query and skipped when there are no rows, since an empty IN list is not valid SQL. Balances
// are read only when ledgers is given.
std::vector<json> readCustomers(Call& call, const store::Rows& rows,
                                const BalanceSources* ledgers) {
  const auto& company = call.member->companyId;
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.text("_id"));
  std::map<std::string, json> tagIds, tagNames;
  std::map<std::string, std::string> members;
  if (!ids.empty()) {
    store::Params params{company};
    params.insert(params.end(), ids.begin(), ids.end());
    // Rows are ordered by tag sort, so each customer's tag ids and names stay in the same order
    // and line up by index.
    for (const auto& r : call.conn.query(
             "SELECT st.store_id, g._id, g.name FROM store_tag st JOIN tag g ON "
             "g.company_id = st.company_id AND g._id = st.tag_id WHERE st.company_id = ? AND "
             "st.store_id IN (" +
                 marks(ids.size()) + ") ORDER BY g.sort, g.create_time, g._id",
             params)) {
      tagIds[r.text("store_id")].push_back(r.text("_id"));
      tagNames[r.text("store_id")].push_back(r.text("name"));
    }
    // All member names of the company are loaded to name each customer's owner. An unknown owner
    // id gives an empty name.
    for (const auto& r :
         call.conn.query("SELECT _id, name FROM member WHERE company_id = ?", {company}))
      members[r.text("_id")] = r.text("name");
  }
  auto groups = groupNames(call.conn, company, kType);
  auto figures = ledgers ? figuresOf(call.conn, company, PartyType::Customer, ids, *ledgers)
                         : std::map<std::string, Figures>{};
  auto fileBase = call.baseUrl + "/file/";
  std::vector<json> out;
  for (const auto& r : rows) {
    auto row = partyJson(r, fileBase);
    auto id = r.text("_id");
    row["sale_grade"] = r.integer("sale_grade");
    row["sale_discount_rate"] = money::toJson(r.integer("sale_discount_rate"), 2);
    row["create_mid"] = r.text("create_mid");
    row["create_uname"] = members.count(r.text("create_mid")) ? members[r.text("create_mid")] : "";
    json cateIds = json::array(), cateNames = json::array();
    // A group id missing from groupNames still appears in cate_ids, with an empty name.
    for (const auto& cate : pathIds(r.text("cate_path"))) {
      cateIds.push_back(cate);
      cateNames.push_back(groups.count(cate) ? groups[cate] : "");
    }
    row["cate_ids"] = std::move(cateIds);
    row["cate_names"] = std::move(cateNames);
    row["tag_ids"] = tagIds.count(id) ? tagIds[id] : json::array();
    row["tags"] = tagNames.count(id) ? tagNames[id] : json::array();
    // figures[id] inserts a default-built Figures for an id that has no ledger entry.
    if (ledgers) row["account"] = accountJson(figures[id]);
    out.push_back(std::move(row));
  }
  return out;
}

void registerCustomerActions(actions::ActionTable& table, const BalanceSources& ledgers) {
  using actions::Tx;
  // Adapts a handler that takes ledgers to the one-argument form the table accepts. Each lambda
  // keeps its own copy of ledgers.
  auto withLedgers = [ledgers](json (*handler)(Call&, const BalanceSources&)) {
    return [ledgers, handler](Call& call) { return handler(call, ledgers); };
  };
  // Reads run in read transactions, while changes, import and export run in write ones.
  table.add("store/index/listStore", actions::anyMember(), Tx::Read, withLedgers(listCustomers));
  table.add("store/index/getStore", actions::anyMember(), Tx::Read, withLedgers(getCustomer));
  table.add("store/index/saveStore", actions::anyOf({"store-edit"}), Tx::Write, saveCustomer);
  table.add("store/index/deleteStore", actions::anyOf({"store-delete"}), Tx::Write,
            withLedgers(removeCustomer));
  table.add("store/index/setStoreTags", actions::anyOf({"store-edit"}), Tx::Write, setTags);
  table.add("store/index/setStoreCates", actions::anyOf({"store-edit"}), Tx::Write, setCates);
  table.add("store/index/importStore", actions::anyOf({"store-import"}), Tx::Write, importStore);
  table.add("store/index/exportStore", actions::anyOf({"store-export"}), Tx::Write, exportStore);
}

}  // namespace pelor::parties
