// system/category/*, system/tag/* and system/area/*: groups as a tree per type, tags with the
// number of customers carrying them, sales areas as one tree per company.
#include "parties/party_groups.h"

#include <functional>
#include <optional>

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "services/services.h"
#include "store/dialect.h"

namespace pelor::parties {
namespace {

using actions::Call;
using nlohmann::json;

// The two record kinds differ only in table, id parameter and texts.
struct GroupKind {
  // Spliced straight into SQL text, so it only comes from the three constants below.
  std::string table;      // "category", "tag" or "area"
  // The request key that get and save read the record's id from.
  const char* idKey;      // "id" or "tagId"
  // Spliced into the refusal messages.
  std::string label;      // "分组", "标签" or "区域"
  std::string fixedType;  // areas have one type; the others take it from the call
};
const GroupKind kCategory{"category", "id", "分组", ""};
const GroupKind kTag{"tag", "tagId", "标签", ""};
const GroupKind kArea{"area", "id", "区域", "area"};

// A fixed type wins. Otherwise the trimmed type text is required, non-empty and at most 20 bytes
// (size(), not UTF-8 characters).
std::string typeOf(const GroupKind& kind, const json& data) {
  if (!kind.fixedType.empty()) return kind.fixedType;
  auto type = text::trim(actions::textField(data, "type"));
  if (type.empty() || type.size() > 20) throw err::badParam("参数格式错误: type");
  return type;
}

// Starts from the stored doc so fields kept there, such as remark, come through. The column values
// then overwrite any same-named doc keys, and remark defaults to an empty string when the doc has
// none.
json rowJson(const store::Row& r) {
  auto out = actions::docOf(r.text("doc"));
  out["_id"] = r.text("_id");
  out["pid"] = r.text("pid");
  out["name"] = r.text("name");
  out["type"] = r.text("type");
  out["sort"] = r.integer("sort");
  out["state"] = r.integer("state");
  out["create_time"] = r.integer("create_time");
  if (!out.contains("remark")) out["remark"] = "";
  return out;
}

// Nests rows under their parents, keeping the sorted order; orphans stay at the top.
json nested(std::vector<json> rows) {
  // Maps each id to its row index. A duplicate id keeps the later row's index.
  std::map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < rows.size(); ++i) at[rows[i]["_id"]] = i;
  std::map<std::string, std::vector<std::size_t>> children;
  std::vector<std::size_t> roots;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto pid = rows[i]["pid"].get<std::string>();
    // A row goes under a parent only when that parent is among the listed rows and is not the row
    // itself. A self-parent, or a pid pointing outside the list, makes it a root. Rows are visited
    // in list order, so siblings keep the sort order.
    if (at.count(pid) && pid != rows[i]["_id"])
      children[pid].push_back(i);
    else
      roots.push_back(i);
  }
  // Each node is a copy of its row with a fresh children array. Nodes deeper than 16 levels are
  // answered with empty children.
  std::function<json(std::size_t, int)> build = [&](std::size_t i, int depth) {
    json node = rows[i];
    json kids = json::array();
    // Depth bounds a parent loop left by hand-edited data.
    if (depth < 16)
      for (auto c : children[node["_id"].get<std::string>()]) kids.push_back(build(c, depth + 1));
    node["children"] = std::move(kids);
    return node;
  };
  json out = json::array();
  for (auto r : roots) out.push_back(build(r, 0));
  return out;
}

// Lists every record of the company and type, ordered by sort, creation time, then id. With `tree`
// the same ordered rows are nested; otherwise they are answered flat.
json list(Call& call, const GroupKind& kind) {
  const auto& company = call.member->companyId;
  auto type = typeOf(kind, call.data);
  std::string count = "0";
  // Only tag lists asking showCount pay for the correlated count, which counts links to customers
  // that are not deleted. Otherwise a constant 0 keeps the SQL shape the same.
  if (&kind == &kTag && actions::flagField(call.data, "showCount"))
    count =
        "(SELECT COUNT(*) FROM store_tag st JOIN store s ON s.company_id = st.company_id AND "
        "s._id = st.store_id AND s.deleted = 0 WHERE st.company_id = g.company_id AND "
        "st.tag_id = g._id)";
  std::vector<json> rows;
  for (const auto& r : call.conn.query("SELECT g.*, " + count + " AS rel_count FROM " + kind.table +
                                           " g WHERE g.company_id = ? AND g.type = ? "
                                           "ORDER BY g.sort, g.create_time, g._id",
                                       {company, type})) {
    auto row = rowJson(r);
    // rel_count is answered only for tags; categories and areas never carry it.
    if (&kind == &kTag) row["rel_count"] = r.integer("rel_count");
    rows.push_back(std::move(row));
  }
  if (actions::flagField(call.data, "tree")) return nested(std::move(rows));
  return json(std::move(rows));
}

// Looks a record up by company and id only, without checking its type. save compares the type
// itself; get and the removes do not.
std::optional<store::Row> find(Call& call, const GroupKind& kind, const std::string& id) {
  return call.conn.queryOne("SELECT * FROM " + kind.table + " WHERE company_id = ? AND _id = ?",
                            {call.member->companyId, id});
}

json get(Call& call, const GroupKind& kind) {
  auto row = find(call, kind, actions::textField(call.data, kind.idKey));
  // An id belonging to another company reads as absent.
  if (!row) throw err::refused("记录不存在");
  return rowJson(*row);
}

// A parent may not be the record itself or one of its descendants.
bool isDescendant(Call& call, const GroupKind& kind, std::string pid, const std::string& id) {
  // Walks up from the proposed parent, and meeting the record's own id means a loop. The walk
  // stops at a root (empty pid) or a missing row with false. After 64 hops a non-empty pid answers
  // true, refusing a chain too long to check. Example: saving C with pid B, where B's pid is C:
  // hop 0 compares B with C, reads B and moves to C, then hop 1 matches and answers true.
  for (int hops = 0; !pid.empty() && hops < 64; ++hops) {
    if (pid == id) return true;
    auto row = find(call, kind, pid);
    if (!row) return false;
    pid = row->text("pid");
  }
  return !pid.empty();
}

json save(Call& call, const GroupKind& kind) {
  const auto& company = call.member->companyId;
  // Record fields come from the nested data object, while the record id is read from the top level
  // of the call.
  auto data = call.data.value("data", json());
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  auto type = typeOf(kind, data);
  // Customers are the only parties sorted into groups and marked with tags.
  if (kind.fixedType.empty() && type != "store") throw err::badParam(kind.label + "类型不存在");
  auto name =
      text::trim(actions::textField(data, "name", actions::Text::Line, kind.label + "名称"));
  if (name.empty()) throw err::badParam("请输入" + kind.label + "名称");
  // The name limit counts UTF-8 characters, so ten Chinese characters pass and eleven fail.
  if (text::utf8Length(name) > 10) throw err::badParam(kind.label + "名称不超过10个字符");
  auto remark = text::trim(actions::textField(data, "remark", actions::Text::Lines, "备注"));
  if (text::utf8Length(remark) > 200) throw err::badParam("备注最多200个字符");
  auto sort = actions::integerField(data, "sort", 0);
  auto state = actions::switchField(data);
  auto pid = text::trim(actions::textField(data, "pid"));
  auto id = actions::textField(call.data, kind.idKey);
  // A parent must exist in the same table with the same type. For an existing record it also may
  // not be the record or one of its descendants. A new record has no descendants, so the loop
  // check is skipped for it.
  if (!pid.empty()) {
    auto parent = find(call, kind, pid);
    if (!parent || parent->text("type") != type) throw err::refused("上级" + kind.label + "不存在");
    if (!id.empty() && isDescendant(call, kind, pid, id))
      throw err::refused("不能选择自身或下级作为上级");
  }
  auto now = call.services.clock.nowMs();
  // The doc is rebuilt from remark alone, so an update replaces any other doc fields.
  json doc = {{"remark", remark}};
  if (id.empty()) {
    // An empty id means create: the new id is answered right after the insert.
    id = newId(now);
    call.conn.execute("INSERT INTO " + kind.table +
                          " (_id, company_id, type, pid, name, sort, state, doc, create_time, "
                          "update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      {id, company, type, pid, name, sort, state, doc.dump(), now, now});
    return {{"_id", id}};
  }
  auto current = find(call, kind, id);
  // Updates refuse an id whose stored type differs. The type column itself is never rewritten.
  if (!current || current->text("type") != type) throw err::refused("记录不存在");
  call.conn.execute("UPDATE " + kind.table +
                        " SET pid = ?, name = ?, sort = ?, state = ?, doc = ?, update_time = ? "
                        "WHERE company_id = ? AND _id = ?",
                    {pid, name, sort, state, doc.dump(), now, company, id});
  return {{"_id", id}};
}

// Refuses while child categories exist, or while a customer that is not deleted has "/id/"
// anywhere in its cate_path.
json removeCategory(Call& call) {
  const auto& company = call.member->companyId;
  auto id = actions::textField(call.data, "id");
  if (!find(call, kCategory, id)) throw err::refused("记录不存在");
  if (call.conn.queryOne("SELECT 1 AS x FROM category WHERE company_id = ? AND pid = ?",
                         {company, id}))
    throw err::refused("该分组下还有子分组，不能删除");
  if (call.conn.queryOne("SELECT 1 AS x FROM store WHERE company_id = ? AND deleted = 0 AND "
                         "cate_path LIKE ? ESCAPE '\\'",
                         {company, store::sql::likeAnywhere("/" + id + "/")}))
    throw err::refused("该分组下还有客户，不能删除");
  call.conn.execute("DELETE FROM category WHERE company_id = ? AND _id = ?", {company, id});
  return nullptr;
}

// Blocked only by child tags, not by customers carrying the tag.
json removeTag(Call& call) {
  const auto& company = call.member->companyId;
  auto id = actions::textField(call.data, "tagId");
  if (!find(call, kTag, id)) throw err::refused("记录不存在");
  if (call.conn.queryOne("SELECT 1 AS x FROM tag WHERE company_id = ? AND pid = ?", {company, id}))
    throw err::refused("该标签下还有子标签，不能删除");
  // Customers simply lose the tag.
  call.conn.execute("DELETE FROM store_tag WHERE company_id = ? AND tag_id = ?", {company, id});
  // Runs after the links are gone, so no store_tag row is left naming a missing tag.
  call.conn.execute("DELETE FROM tag WHERE company_id = ? AND _id = ?", {company, id});
  return nullptr;
}

// An area in use by a child area or a live customer stays.
json removeArea(Call& call) {
  const auto& company = call.member->companyId;
  auto id = actions::textField(call.data, "id");
  if (!find(call, kArea, id)) throw err::refused("记录不存在");
  if (call.conn.queryOne("SELECT 1 AS x FROM area WHERE company_id = ? AND pid = ?", {company, id}))
    throw err::refused("该区域下还有子区域，不能删除");
  // Searches each live customer's doc text for the id in double quotes. Any quoted doc value equal
  // to the id blocks the delete.
  if (call.conn.queryOne("SELECT 1 AS x FROM store WHERE company_id = ? AND deleted = 0 AND "
                         "doc LIKE ? ESCAPE '\\'",
                         {company, store::sql::likeAnywhere("\"" + id + "\"")}))
    throw err::refused("该区域下还有客户，不能删除");
  call.conn.execute("DELETE FROM area WHERE company_id = ? AND _id = ?", {company, id});
  return nullptr;
}

}  // namespace

// Walks from a category up to its root, inserting each id at the front so the result reads root
// first. Example: C under B under root A gives [A, B, C]. A missing row, a wrong type or more than
// 16 levels refuses with "分组不存在", and an empty cateId answers an empty path.
std::vector<std::string> groupPath(store::Connection& conn, const std::string& companyId,
                                   const std::string& type, const std::string& cateId) {
  std::vector<std::string> path;
  for (auto id = cateId; !id.empty();) {
    auto row = conn.queryOne("SELECT pid, type FROM category WHERE company_id = ? AND _id = ?",
                             {companyId, id});
    if (!row || row->text("type") != type || path.size() >= 16) throw err::refused("分组不存在");
    path.insert(path.begin(), id);
    id = row->text("pid");
  }
  return path;
}

// Follows names from the root down, reusing the oldest category with that name under the current
// parent and inserting one otherwise. Each id becomes the parent for the next name. Example: ["A",
// "B"] with A present and B absent reuses A's id, inserts B under it and answers [idA, idB].
// Created rows get sort 0, state 1 and an empty remark.
std::vector<std::string> ensureGroupPath(store::Connection& conn, const std::string& companyId,
                                         const std::string& type,
                                         const std::vector<std::string>& names, int64_t nowMs) {
  std::vector<std::string> ids;
  std::string pid;
  for (const auto& name : names) {
    auto row = conn.queryOne(
        "SELECT _id FROM category WHERE company_id = ? AND type = ? AND pid = ? AND name = ? "
        "ORDER BY create_time, _id LIMIT 1",
        {companyId, type, pid, name});
    std::string id;
    if (row) {
      id = row->text("_id");
    } else {
      id = newId(nowMs);
      conn.execute(
          "INSERT INTO category (_id, company_id, type, pid, name, sort, state, doc, create_time, "
          "update_time) VALUES (?, ?, ?, ?, ?, 0, 1, '{\"remark\":\"\"}', ?, ?)",
          {id, companyId, type, pid, name, nowMs, nowMs});
    }
    ids.push_back(id);
    pid = id;
  }
  return ids;
}

// Id-to-name map of every category of the type, at any level of the tree.
std::map<std::string, std::string> groupNames(store::Connection& conn, const std::string& companyId,
                                              const std::string& type) {
  std::map<std::string, std::string> out;
  for (const auto& r : conn.query(
           "SELECT _id, name FROM category WHERE company_id = ? AND type = ?", {companyId, type}))
    out[r.text("_id")] = r.text("name");
  return out;
}

void registerGroupActions(actions::ActionTable& table) {
  using actions::Tx;
  // Binds a kind to a two-argument handler. The kind is captured by reference, which points at the
  // namespace-level constants above.
  auto on = [](const GroupKind& kind, json (*fn)(Call&, const GroupKind&)) {
    return [&kind, fn](Call& call) { return fn(call, kind); };
  };
  // Reading categories, tags and areas needs only membership, while changing them needs the
  // matching permission.
  table.add("system/category/listCategory", actions::anyMember(), Tx::Read, on(kCategory, list));
  table.add("system/category/getCategory", actions::anyMember(), Tx::Read, on(kCategory, get));
  table.add("system/category/saveCategory", actions::anyOf({"store-cates-edit"}), Tx::Write,
            on(kCategory, save));
  table.add("system/category/deleteCategory", actions::anyOf({"store-cates-delete"}), Tx::Write,
            removeCategory);
  table.add("system/tag/listTag", actions::anyMember(), Tx::Read, on(kTag, list));
  table.add("system/tag/getTag", actions::anyMember(), Tx::Read, on(kTag, get));
  table.add("system/tag/saveTag", actions::anyOf({"store-tags-edit"}), Tx::Write, on(kTag, save));
  table.add("system/tag/deleteTag", actions::anyOf({"store-tags-delete"}), Tx::Write, removeTag);
  // No page manages areas and the catalogue has no code for them: only admins change them.
  table.add("system/area/listArea", actions::anyMember(), Tx::Read, on(kArea, list));
  table.add("system/area/getArea", actions::anyMember(), Tx::Read, on(kArea, get));
  // Saving and deleting areas is limited to admins.
  table.add("system/area/saveArea", actions::adminOnly(), Tx::Write, on(kArea, save));
  table.add("system/area/deleteArea", actions::adminOnly(), Tx::Write, removeArea);
}

}  // namespace pelor::parties
