// organization/department/*: the department tree. A department never becomes its own ancestor,
// and one that still has sub-departments or members is not deleted.
#include "admin/departments.h"

#include "actions/params.h"
#include "actions/records.h"
#include "admin/form_fields.h"
#include "core/errors.h"
#include "core/ids.h"
#include "services/services.h"
#include "store/dialect.h"

namespace pelor::admin {
namespace {

using actions::Call;
using nlohmann::json;

// Caps creation only: saveDepartment compares it with the count of the company's existing rows, so
// at 2000 rows the next insert is refused but edits still go through.
constexpr std::size_t kMaxDepartments = 2000;

// Shared by allDepartments and findDepartment, so the list, the tree and the detail all hand
// departmentJson rows of the same shape.
const char* const kDepartmentColumns = "_id, parent_id, name, sort, state, doc, create_time";

// One shape for the flat list, the detail and the tree nodes; treeOf adds a children array to each
// node.
json departmentJson(const store::Row& r) {
  return actions::recordJson(r, {"_id", "parent_id", "name"}, {"sort", "state", "create_time"});
}

// Ordering by sort, then create_time, then _id gives siblings a fixed order, because treeOf keeps
// row order inside each children list.
store::Rows allDepartments(store::Connection& conn, const std::string& companyId) {
  return conn.query(std::string("SELECT ") + kDepartmentColumns +
                        " FROM department WHERE company_id = ? ORDER BY sort, create_time, _id",
                    {companyId});
}

// Nodes whose parent is missing stand at the top, and so does a loop's first node, so none is
// ever lost. Built without recursion: a node's children are complete before it is placed.
json treeOf(const store::Rows& rows) {
  // Maps each id to its row index, so a parent is found in one lookup instead of a scan.
  std::unordered_map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < rows.size(); ++i) at[rows[i].text("_id")] = i;
  std::vector<std::vector<std::size_t>> children(rows.size());
  std::vector<std::size_t> roots;
  // Each row is either a root or exactly one parent's child. A root is a row whose parent id
  // matches no row of the company, or matches the row itself.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto parent = at.find(rows[i].text("parent_id"));
    if (parent == at.end() || parent->second == i)
      roots.push_back(i);
    else
      children[parent->second].push_back(i);
  }
  // This is an iterative depth-first walk. `seen` stops a node from being visited twice, and
  // `order` records the pre-order.
  std::vector<bool> seen(rows.size(), false);
  std::vector<std::size_t> order;  // parents before their children
  auto walk = [&](std::size_t root) {
    std::vector<std::size_t> stack{root};
    while (!stack.empty()) {
      auto node = stack.back();
      stack.pop_back();
      if (seen[node]) continue;
      seen[node] = true;
      order.push_back(node);
      // Children are pushed in reverse so that they pop in row order.
      stack.insert(stack.end(), children[node].rbegin(), children[node].rend());
    }
  };
  for (auto root : roots) walk(root);
  // A row still unseen here sits in a loop that no root reaches. Example: row 0 is A with parent
  // B, and row 1 is B with parent A. Neither is a root. Row 0 is promoted, and walking it reaches
  // B through children[0].
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!seen[i]) {
      roots.push_back(i);
      walk(i);
    }
  std::vector<json> nodes;
  nodes.reserve(rows.size());
  for (const auto& r : rows) nodes.push_back(departmentJson(r));
  // The flag keeps a promoted root out of its loop parent's children. In the example above
  // children[1] holds A; without this check A would be moved inside B, which is itself inside A.
  std::vector<bool> isRoot(rows.size(), false);
  for (auto root : roots) isRoot[root] = true;
  // Walking the pre-order backwards finishes every child before its parent. So nodes[kid] is
  // complete when it is moved, and no slot is read after it has been moved from.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    auto& node = nodes[*it];
    node["children"] = json::array();
    for (auto kid : children[*it])
      if (!isRoot[kid]) node["children"].push_back(std::move(nodes[kid]));
  }
  // True roots come first, in row order, then promoted loop roots, in index order.
  json tree = json::array();
  for (auto root : roots) tree.push_back(std::move(nodes[root]));
  return tree;
}

// The "tree" flag picks the nested or the flat answer. Both come from the same ordered query.
json listDepartments(Call& call) {
  auto rows = allDepartments(call.conn, call.member->companyId);
  if (actions::flagField(call.data, "tree")) return treeOf(rows);
  json flat = json::array();
  for (const auto& r : rows) flat.push_back(departmentJson(r));
  return flat;
}

std::optional<store::Row> findDepartment(Call& call, const std::string& id) {
  return call.conn.queryOne(std::string("SELECT ") + kDepartmentColumns +
                                " FROM department WHERE company_id = ? AND _id = ?",
                            {call.member->companyId, id});
}

// The lookup is limited to the caller's company, so another company's id reads as not found.
json departmentDetail(Call& call) {
  auto r = findDepartment(call, actions::textField(call.data, "id"));
  if (!r) throw err::refused("部门不存在");
  return departmentJson(*r);
}

// This is a snapshot of the whole company's id-to-parent map. saveDepartment uses it to check that
// the parent exists, to count toward kMaxDepartments, and for the ancestor walk.
std::unordered_map<std::string, std::string> parentsOf(Call& call) {
  std::unordered_map<std::string, std::string> parents;
  for (const auto& r : call.conn.query("SELECT _id, parent_id FROM department WHERE company_id = ?",
                                       {call.member->companyId}))
    parents[r.text("_id")] = r.text("parent_id");
  return parents;
}

json saveDepartment(Call& call) {
  const auto& form = formOf(call.data);
  // The name is required and must be 3 to 10 characters; the remark may be empty.
  auto name = boundedText(form, "name", 3, 10, "请输入部门名称", "长度在 3 - 10个字符");
  auto remark = boundedText(form, "remark", 0, 200, "", "描述最多200个字符");
  auto parentId = actions::textField(form, "parent_id");
  auto sort = actions::integerField(form, "sort", 0);
  // The sort value is kept within ±1,000,000.
  if (sort < -1'000'000 || sort > 1'000'000) throw err::badParam("排序超出范围");
  auto state = actions::switchField(form);
  const auto& company = call.member->companyId;
  auto id = actions::textField(call.data, "id");
  auto parents = parentsOf(call);
  // An empty parent_id files the department at the top. Any other value must name one of the
  // company's departments.
  if (!parentId.empty() && !parents.count(parentId)) throw err::refused("上级部门不存在");
  auto now = call.services.clock.nowMs();
  // On update the doc column is overwritten with this object, so it holds only the remark
  // afterwards.
  json doc = {{"remark", remark}};
  if (id.empty()) {
    if (parents.size() >= kMaxDepartments) throw err::refused("部门数量已达上限");
    call.conn.execute(
        "INSERT INTO department (_id, company_id, parent_id, name, sort, state, doc, "
        "create_time, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {newId(now), company, parentId, name, sort, state, doc.dump(), now, now});
    return nullptr;
  }
  // An update must name an existing department. Example: with B under A, moving A under B walks B,
  // then B's parent A, which is the id being moved, so the move is refused.
  if (!parents.count(id)) throw err::refused("部门不存在");
  if (wouldBeOwnAncestor(parents, id, parentId)) throw err::refused("不能选择自身或下级作为上级");
  call.conn.execute(
      "UPDATE department SET parent_id = ?, name = ?, sort = ?, state = ?, doc = ?, "
      "update_time = ? WHERE company_id = ? AND _id = ?",
      {parentId, name, sort, state, doc.dump(), now, company, id});
  return nullptr;
}

// Ids are checked and deleted one at a time. So deleting a parent and its only child in one call
// passes only when the child comes first in ids.
json removeDepartment(Call& call) {
  auto ids = textList(call.data, "ids", 200);
  if (ids.empty()) throw err::badParam("请选择部门");
  const auto& company = call.member->companyId;
  for (const auto& id : ids) {
    auto r = findDepartment(call, id);
    if (!r) throw err::refused("部门不存在");
    // Any department of the company whose parent_id is this id blocks the deletion.
    if (call.conn.queryOne("SELECT 1 AS x FROM department WHERE company_id = ? AND parent_id = ?",
                           {company, id}))
      throw err::refused("「" + r->text("name") + "」还有下级部门，不能删除");
    // dept_ids holds the ids as quoted JSON strings. Matching the id with its quotes stops a match
    // on an id that only contains it. Only members not marked deleted count.
    if (call.conn.queryOne(
            "SELECT 1 AS x FROM member WHERE company_id = ? AND deleted = 0 AND dept_ids LIKE ? "
            "ESCAPE '\\'",
            {company, store::sql::likeAnywhere("\"" + id + "\"")}))
      throw err::refused("「" + r->text("name") + "」还有成员，不能删除");
    call.conn.execute("DELETE FROM department WHERE company_id = ? AND _id = ?", {company, id});
  }
  return nullptr;
}

}  // namespace

// The member pages use this map to turn dept_ids into names and to refuse unknown department ids.
std::unordered_map<std::string, std::string> departmentNames(store::Connection& conn,
                                                             const std::string& companyId) {
  std::unordered_map<std::string, std::string> names;
  for (const auto& r :
       conn.query("SELECT _id, name FROM department WHERE company_id = ?", {companyId}))
    names[r.text("_id")] = r.text("name");
  return names;
}

// Walks upward from the proposed parent. It answers true as soon as the walk reaches `id`, and
// false when the chain hits an id missing from the map or an empty parent.
bool wouldBeOwnAncestor(const std::unordered_map<std::string, std::string>& parents,
                        const std::string& id, const std::string& parentId) {
  auto at = parentId;
  // The walk is capped at size + 1 steps. Example: with {A: B, B: A}, asking about C under A
  // visits A, B, A, B; the cap ends the walk with `at` still set, so the answer is true.
  for (std::size_t steps = 0; !at.empty() && steps <= parents.size(); ++steps) {
    if (at == id) return true;
    auto up = parents.find(at);
    if (up == parents.end()) return false;
    at = up->second;
  }
  return !at.empty();  // a loop already stored: refuse rather than add to it
}

// Any member may read the list. Detail, save and delete need an administrator.
void registerDepartmentActions(actions::ActionTable& table) {
  using actions::Tx;
  table.add("organization/department/list", actions::anyMember(), Tx::Read, listDepartments);
  table.add("organization/department/detail", actions::adminOnly(), Tx::Read, departmentDetail);
  table.add("organization/department/save", actions::adminOnly(), Tx::Write, saveDepartment);
  table.add("organization/department/delete", actions::adminOnly(), Tx::Write, removeDepartment);
}

}  // namespace pelor::admin
