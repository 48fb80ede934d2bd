// goods/brand/*, goods/units/*, goods/props/*, goods/category/*: one implementation for the
// four lists, which differ only in their table, texts, rights and a few rules.
#include "goods/catalog_lists.h"

#include <unordered_map>
#include <unordered_set>

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "services/services.h"
#include "store/dialect.h"

namespace pelor::goods {
namespace {

using actions::Call;
using nlohmann::json;

// Describes one list: its table, the prefix and entity that form its action names, the refusal for
// a missing name, and its edit and delete rights. Flags turn on the sort action, the pid tree, a
// values array in doc and the get action. inUse is asked by remove before it deletes.
struct Kind {
  std::string table;
  std::string area;    // "goods/brand/"
  std::string entity;  // "Brand" → listBrand, saveBrand…
  std::string nameMissing;
  std::string editCode, deleteCode;
  bool sortable = false;
  bool tree = false;
  bool hasValues = false;
  bool hasGet = true;
  // Answers why the record may not be deleted, "" when it may.
  std::string (*inUse)(store::Connection&, const std::string& company, const store::Row& row);
};

// A brand counts as used while any non-deleted goods of the company names it.
std::string brandInUse(store::Connection& conn, const std::string& company, const store::Row& r) {
  return conn.queryOne(
             "SELECT 1 AS x FROM goods WHERE company_id = ? AND brand_id = ? AND "
             "deleted = 0",
             {company, r.text("_id")})
             ? "该品牌已被商品使用，不能删除"
             : "";
}

// A unit is matched by its name, not its id, against both the goods' own unit and the units of its
// price rows. Price rows of deleted goods do not count.
std::string unitInUse(store::Connection& conn, const std::string& company, const store::Row& r) {
  bool used =
      conn.queryOne("SELECT 1 AS x FROM goods WHERE company_id = ? AND unit = ? AND deleted = 0",
                    {company, r.text("name")}) ||
      conn.queryOne(
          "SELECT 1 AS x FROM goods_sku s JOIN goods g ON g.company_id = s.company_id "
          "AND g._id = s.goods_id WHERE s.company_id = ? AND s.unit = ? AND "
          "g.deleted = 0",
          {company, r.text("name")});
  return used ? "该单位已被商品使用，不能删除" : "";
}

// Props never block deletion.
std::string propInUse(store::Connection&, const std::string&, const store::Row&) { return ""; }

std::string categoryInUse(store::Connection& conn, const std::string& company,
                          const store::Row& r) {
  // Any child category blocks deletion, whatever its state. It is checked before goods, so the
  // child refusal wins when both apply.
  if (conn.queryOne("SELECT 1 AS x FROM goods_category WHERE company_id = ? AND pid = ?",
                    {company, r.text("_id")}))
    return "该分类下有子分类，不能删除";
  if (conn.queryOne("SELECT 1 AS x FROM goods WHERE company_id = ? AND cid = ? AND deleted = 0",
                    {company, r.text("_id")}))
    return "该分类下有商品，不能删除";
  return "";
}

// Fields follow Kind's order: table, area, entity, nameMissing, editCode, deleteCode, sortable,
// tree, hasValues, hasGet, inUse. Brands and units are sortable flat lists with a get action.
const Kind kBrand{"goods_brand",
                  "goods/brand/",
                  "Brand",
                  "请输入品牌名称",
                  "goods-brand-edit",
                  "goods-brand-delete",
                  true,
                  false,
                  false,
                  true,
                  brandInUse};
const Kind kUnit{"goods_unit",
                 "goods/units/",
                 "Unit",
                 "请输入单位名称",
                 "goods-units-edit",
                 "goods-units-delete",
                 true,
                 false,
                 false,
                 true,
                 unitInUse};
// Props keep a values array and a code in doc, have no get or sort action, and use the goods edit
// and delete rights.
const Kind kProp{"goods_prop", "goods/props/", "Props",  "请输入规格名称",
                 "goods-edit", "goods-delete", false,    false,
                 true,         false,          propInUse};
// Categories are the only tree kind. There is no sort action for them; their sort field is set
// through save.
const Kind kCategory{"goods_category",
                     "goods/category/",
                     "Category",
                     "请输入分类名称",
                     "goods-category-edit",
                     "goods-category-delete",
                     false,
                     true,
                     false,
                     true,
                     categoryInUse};

// pid is selected only for tree kinds, since the flat tables are written without it.
std::string columns(const Kind& kind) {
  return std::string("_id, name, sort, state, doc, create_time") + (kind.tree ? ", pid" : "");
}

// Starting from doc lets extra keys such as values and code pass through. The column fields are
// then set over it, and remark and values get defaults when doc lacks them.
json recordJson(const Kind& kind, const store::Row& r) {
  auto out = actions::docOf(r.text("doc"));
  out["_id"] = r.text("_id");
  out["name"] = r.text("name");
  out["sort"] = r.integer("sort");
  out["state"] = r.integer("state");
  out["create_time"] = r.integer("create_time");
  if (!out.contains("remark")) out["remark"] = "";
  if (kind.tree) out["pid"] = r.text("pid");
  if (kind.hasValues && !out.contains("values")) out["values"] = json::array();
  return out;
}

// where must be a run of AND clauses whose placeholders follow the company id, which is inserted
// here as the first parameter.
store::Rows loadAll(const Kind& kind, Call& call, const std::string& where = "",
                    store::Params params = {}) {
  params.insert(params.begin(), call.member->companyId);
  return call.conn.query("SELECT " + columns(kind) + " FROM " + kind.table +
                             " WHERE company_id = ?" + where + " ORDER BY sort, create_time, _id",
                         params);
}

// Groups row indexes by pid. A row whose pid names no loaded row, such as a root or a parent left
// out by keyword or state, is hung under the root key so it still appears. Children keep loadAll's
// order.
json nest(const Kind& kind, const store::Rows& rows) {
  std::unordered_map<std::string, std::vector<std::size_t>> childrenOf;
  std::unordered_set<std::string> ids;
  for (const auto& r : rows) ids.insert(r.text("_id"));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto pid = rows[i].text("pid");
    childrenOf[ids.count(pid) ? pid : ""].push_back(i);
  }
  std::function<json(const std::string&, int)> build = [&](const std::string& pid, int depth) {
    json out = json::array();
    // Past depth 32 the recursion returns an empty array, so a pid cycle cannot recurse without
    // end.
    if (depth > 32) return out;
    for (auto i : childrenOf[pid]) {
      auto node = recordJson(kind, rows[i]);
      auto children = build(rows[i].text("_id"), depth + 1);
      // The children key is set only for a node that has children.
      if (!children.empty()) node["children"] = std::move(children);
      out.push_back(std::move(node));
    }
    return out;
  };
  return build("", 0);
}

// Every row (the pages show no pager); with `pageNo` as { data, total }.
json list(const Kind& kind, Call& call) {
  std::string where;
  store::Params params;
  auto keyword = actions::keywordField(call.data);
  if (!keyword.empty()) {
    store::sql::containsText(call.conn.dialect(), {"name"}, keyword).andInto(where, params);
  }
  // The state default of -1 means no state filter. A value of 0 or above filters on that exact
  // state.
  if (auto state = actions::integerField(call.data, "state", -1); state >= 0) {
    where += " AND state = ?";
    params.push_back(state);
  }
  auto rows = loadAll(kind, call, where, params);
  // The tree flag is honoured only for tree kinds; other kinds ignore it and answer a flat array.
  if (kind.tree && actions::flagField(call.data, "tree")) return nest(kind, rows);
  json out = json::array();
  for (const auto& r : rows) out.push_back(recordJson(kind, r));
  // With pageNo present, the same full array is wrapped with a total equal to its length. No
  // paging is applied.
  if (call.data.is_object() && call.data.contains("pageNo"))
    return actions::pageAnswer(std::move(out), static_cast<int64_t>(rows.size()));
  return out;
}

// There is no state filter here, so get and remove also reach disabled records.
std::optional<store::Row> find(const Kind& kind, Call& call, const std::string& id) {
  return call.conn.queryOne(
      "SELECT " + columns(kind) + " FROM " + kind.table + " WHERE company_id = ? AND _id = ?",
      {call.member->companyId, id});
}

json get(const Kind& kind, Call& call) {
  auto row = find(kind, call, actions::textField(call.data, "id"));
  if (!row) throw err::refused("记录不存在");
  return recordJson(kind, *row);
}

// Trims each value and keeps the first copy of duplicates in order. An empty or over-30-character
// value is refused, and the 100 limit counts distinct values. Example: ["S", " S ", "M"] gives
// ["S", "M"].
json valuesOf(const json& form) {
  json values = json::array();
  std::unordered_set<std::string> seen;
  for (const auto& v : actions::listField(form, "values")) {
    if (!v.is_string()) throw err::badParam("参数格式错误: values");
    auto value = text::trim(v.get<std::string>());
    if (value.empty() || text::utf8Length(value) > 30) throw err::badParam("属性值长度不正确");
    if (seen.insert(value).second) values.push_back(value);
  }
  if (values.size() > 100) throw err::badParam("属性值最多100个");
  return values;
}

// The new parent must exist and must not be the category itself or one below it.
void checkParent(Call& call, const std::string& id, const std::string& pid) {
  if (pid.empty()) return;
  if (!call.conn.queryOne("SELECT 1 AS x FROM goods_category WHERE company_id = ? AND _id = ?",
                          {call.member->companyId, pid}))
    throw err::refused("上级分类不存在");
  // A new category has no subtree yet, so only the parent's existence is checked.
  if (id.empty()) return;
  // The subtree includes the category itself, so choosing itself as parent is refused by the same
  // loop.
  for (const auto& below : categorySubtree(call.conn, call.member->companyId, id))
    if (below == pid) throw err::refused("上级分类不能是自己或下级分类");
}

// Creates when the call's id is empty, otherwise updates. The name is trimmed and must be 1 to 10
// characters, the remark at most 200.
json save(const Kind& kind, Call& call) {
  auto form = call.data.value("data", json());
  if (!form.is_object()) throw err::badParam("参数格式错误: data");
  auto name = text::trim(actions::textField(form, "name", actions::Text::Line, "名称"));
  if (name.empty()) throw err::badParam(kind.nameMissing);
  if (text::utf8Length(name) > 10) throw err::badParam("名称最多10个字符");
  auto remark = text::trim(actions::textField(form, "remark", actions::Text::Lines, "描述"));
  if (text::utf8Length(remark) > 200) throw err::badParam("描述最多200个字符");
  auto sort = actions::integerField(form, "sort", 0);
  auto state = actions::switchField(form);
  auto id = actions::textField(call.data, "id");
  const auto& company = call.member->companyId;
  std::string pid = kind.tree ? actions::textField(form, "pid") : "";
  if (kind.tree) checkParent(call, id, pid);
  // doc is rebuilt from the form on every save, and the update writes it whole, so the stored doc
  // is replaced rather than merged.
  json doc = {{"remark", remark}};
  if (kind.hasValues) {
    doc["values"] = valuesOf(form);
    doc["code"] = text::trim(actions::textField(form, "code"));
  }
  // Names are unique in a list (among siblings for categories).
  std::string sameName = "SELECT 1 AS x FROM " + kind.table +
                         " WHERE company_id = ? AND name = ? AND _id <> ?" +
                         (kind.tree ? " AND pid = ?" : "");
  // Parameters follow the placeholders: company, name, the record's own id (excluded by _id <> ?),
  // then pid for trees, so categories compare only with siblings.
  store::Params sameParams{company, name, id};
  if (kind.tree) sameParams.push_back(pid);
  if (call.conn.queryOne(sameName, sameParams)) throw err::refused("名称已存在：" + name);
  auto now = call.services.clock.nowMs();
  if (id.empty()) {
    call.conn.execute(
        "INSERT INTO " + kind.table +
            " (_id, company_id, name, sort, state, doc, create_time, update_time" +
            (kind.tree ? ", pid" : "") + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?" +
            (kind.tree ? ", ?" : "") + ")",
        kind.tree ? store::Params{newId(now), company, name, sort, state, doc.dump(), now, now, pid}
                  : store::Params{newId(now), company, name, sort, state, doc.dump(), now, now});
    return nullptr;
  }
  // Parameters follow the SET list, then pid for trees, then the company and id of the WHERE
  // clause.
  store::Params params{name, sort, state, doc.dump(), now};
  if (kind.tree) params.push_back(pid);
  params.push_back(company);
  params.push_back(id);
  // Zero changed rows means the company has no record with this id.
  if (call.conn.execute("UPDATE " + kind.table +
                            " SET name = ?, sort = ?, state = ?, doc = ?, update_time = ?" +
                            (kind.tree ? ", pid = ?" : "") + " WHERE company_id = ? AND _id = ?",
                        params) == 0)
    throw err::refused("记录不存在");
  return nullptr;
}

// Deletes the row outright once inUse gives no reason. Any reason text becomes the refusal.
json remove(const Kind& kind, Call& call) {
  auto row = find(kind, call, actions::textField(call.data, "id"));
  if (!row) throw err::refused("记录不存在");
  if (auto why = kind.inUse(call.conn, call.member->companyId, *row); !why.empty())
    throw err::refused(why);
  call.conn.execute("DELETE FROM " + kind.table + " WHERE company_id = ? AND _id = ?",
                    {call.member->companyId, row->text("_id")});
  return nullptr;
}

// The given ids first (sort 10, 11, … as the page shows), every other row after them in its
// old order, so a reorder sent from a partial list never leaves two rows on one place.
json sort(const Kind& kind, Call& call) {
  std::vector<std::string> order;
  std::unordered_set<std::string> given;
  for (const auto& id : actions::listField(call.data, "sortIds")) {
    if (!id.is_string()) throw err::badParam("参数格式错误: sortIds");
    // Repeated ids keep only their first position.
    if (given.insert(id.get<std::string>()).second) order.push_back(id.get<std::string>());
  }
  std::unordered_set<std::string> known;
  std::vector<std::string> rest;
  for (const auto& r : loadAll(kind, call)) {
    known.insert(r.text("_id"));
    if (!given.count(r.text("_id"))) rest.push_back(r.text("_id"));
  }
  // Ids that are not among the company's rows are dropped, so they take no sort value and shift no
  // real row.
  std::erase_if(order, [&](const std::string& id) { return !known.count(id); });
  order.insert(order.end(), rest.begin(), rest.end());
  auto now = call.services.clock.nowMs();
  // Example: rows A, B, C, D in that order and sortIds [C, A, X]. X is dropped, the order becomes
  // C, A, B, D, and they get sort 10, 11, 12, 13.
  for (std::size_t i = 0; i < order.size(); ++i)
    call.conn.execute(
        "UPDATE " + kind.table + " SET sort = ?, update_time = ? WHERE company_id = ? AND _id = ?",
        {static_cast<int64_t>(i + 10), now, call.member->companyId, order[i]});
  return nullptr;
}

void registerKind(actions::ActionTable& table, const Kind& kind) {
  using actions::Tx;
  // kind is captured by reference. Every Kind passed in is a namespace-scope constant, so it lives
  // for the whole program.
  auto bind = [&kind](json (*fn)(const Kind&, Call&)) {
    return [&kind, fn](Call& call) { return fn(kind, call); };
  };
  // Names join area, verb and entity; for example "goods/brand/" + "list" + "Brand" gives
  // goods/brand/listBrand. Listing needs only membership.
  table.add(kind.area + "list" + kind.entity, actions::anyMember(), Tx::Read, bind(list));
  if (kind.hasGet)
    table.add(kind.area + "get" + kind.entity, actions::anyMember(), Tx::Read, bind(get));
  table.add(kind.area + "save" + kind.entity, actions::anyOf({kind.editCode}), Tx::Write,
            bind(save));
  table.add(kind.area + "delete" + kind.entity, actions::anyOf({kind.deleteCode}), Tx::Write,
            bind(remove));
  // Reordering uses the edit right, the same as save.
  if (kind.sortable)
    table.add(kind.area + "sort" + kind.entity, actions::anyOf({kind.editCode}), Tx::Write,
              bind(sort));
}

}  // namespace

// Maps every category of the company from pid to its children, then walks breadth-first from
// categoryId. The seen set stops a pid cycle from repeating ids. The result starts with categoryId
// itself, even when no such category exists.
std::vector<std::string> categorySubtree(store::Connection& conn, const std::string& companyId,
                                         const std::string& categoryId) {
  std::unordered_map<std::string, std::vector<std::string>> childrenOf;
  for (const auto& r :
       conn.query("SELECT _id, pid FROM goods_category WHERE company_id = ?", {companyId}))
    childrenOf[r.text("pid")].push_back(r.text("_id"));
  std::vector<std::string> out{categoryId};
  std::unordered_set<std::string> seen{categoryId};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (const auto& child : childrenOf[out[i]])
      if (seen.insert(child).second) out.push_back(child);
  return out;
}

void seedDefaultUnits(store::Connection& conn, const std::string& companyId, int64_t nowMs) {
  // Seeds only a company with no unit at all, so an existing list is never extended or duplicated.
  if (conn.queryOne("SELECT 1 AS x FROM goods_unit WHERE company_id = ?", {companyId})) return;
  int64_t sort = 10;
  // Units get sort 10 upward in the listed order, state 1, and a doc holding only a remark key.
  for (const char* name : {"个", "件", "瓶", "箱", "袋", "盒", "包", "千克"})
    conn.execute(
        "INSERT INTO goods_unit (_id, company_id, name, sort, state, doc, create_time, "
        "update_time) VALUES (?, ?, ?, ?, 1, '{\"remark\":\"\"}', ?, ?)",
        {newId(nowMs), companyId, name, sort++, nowMs, nowMs});
}

void registerCatalogListActions(actions::ActionTable& table) {
  // Each of the four kinds registers its list, save and delete actions, plus get and sort where
  // its flags allow.
  for (const Kind* kind : {&kBrand, &kUnit, &kProp, &kCategory}) registerKind(table, *kind);
}

}  // namespace pelor::goods
