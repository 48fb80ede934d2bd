/*
 * Serves the income and expense subject actions of one company: listing them flat or as a tree,
 * saving one, deleting one and importing a batch, plus findSubject for other code. Every query is
 * scoped by the member's company_id, and typeOf pins the type to "incomepay". Save and import both
 * validate through checkedFields; save also checks the parent with checkParent and isDescendant
 * and the code with codeTaken. Import places each new subject under a prefix code, using a code
 * map that it updates as it inserts.
 */
#include "finance/subjects.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "actions/params.h"
#include "actions/records.h"
#include "core/errors.h"
#include "core/ids.h"
#include "core/text.h"
#include "services/services.h"

namespace pelor::finance {
namespace {

using actions::Call;
using nlohmann::json;

// Import rejects a larger batch before it checks any single entry.
constexpr std::size_t kMaxImport = 200;
// Caps the recursion in nested: a node at this depth is returned without a "children" key, so
// anything below it is left out of the tree.
constexpr int kMaxDepth = 16;
// Save, delete and import all require this right; listing only needs membership.
const char* const kWriteRight = "incpay-orders-create";

// The kind of subjects; income and expense ("incomepay") is the only one there is.
std::string typeOf(const json& data) {
  auto type = text::trim(actions::textField(data, "type"));
  // A missing or blank type is taken as "incomepay"; any other value is refused.
  if (!type.empty() && type != "incomepay") throw err::badParam("科目类型不存在");
  return "incomepay";
}

json nodeJson(const store::Row& r) {
  // Starts from the stored doc so its extra keys survive, then lets the columns overwrite the
  // shared keys; child becomes a bool that is true only for 1.
  auto out = actions::docOf(r.text("doc"));
  if (!out.contains("remark")) out["remark"] = "";
  out["_id"] = r.text("_id");
  out["type"] = r.text("type");
  out["pid"] = r.text("pid");
  out["code"] = r.text("code");
  out["name"] = r.text("name");
  out["direction"] = r.text("direction");
  out["child"] = r.integer("child") == 1;
  out["sort"] = r.integer("sort");
  out["state"] = r.integer("state");
  out["create_time"] = r.integer("create_time");
  return out;
}

// Nests rows under their parents in the sorted order; a missing parent leaves a row on top.
json nested(const std::vector<json>& rows) {
  std::map<std::string, std::vector<std::size_t>> children;
  std::map<std::string, std::size_t> at;
  // Maps each id to its index in the sorted rows; a duplicate id keeps the later index.
  for (std::size_t i = 0; i < rows.size(); ++i) at[rows[i]["_id"]] = i;
  std::vector<std::size_t> roots;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto pid = rows[i]["pid"].get<std::string>();
    // A row whose pid names itself is kept on top, so build cannot recurse into it.
    if (at.count(pid) && pid != rows[i]["_id"])
      children[pid].push_back(i);
    else
      roots.push_back(i);
  }
  // std::function lets the lambda call itself; each node is a copy of its row with its children
  // attached in sorted order.
  std::function<json(std::size_t, int)> build = [&](std::size_t i, int depth) {
    json node = rows[i];
    auto& kids = children[node["_id"].get<std::string>()];
    if (!kids.empty() && depth < kMaxDepth) {
      node["children"] = json::array();
      for (auto c : kids) node["children"].push_back(build(c, depth + 1));
    }
    return node;
  };
  json out = json::array();
  for (auto r : roots) out.push_back(build(r, 0));
  return out;
}

// The whole tree (disabled subjects included): the page filters what its pickers offer.
json listSubjects(Call& call) {
  std::vector<json> rows;
  for (const auto& r : call.conn.query(
           "SELECT * FROM subject WHERE company_id = ? AND type = ? ORDER BY sort, code, _id",
           {call.member->companyId, typeOf(call.data)}))
    rows.push_back(nodeJson(r));
  // The tree flag picks the nested form; otherwise the rows are returned as a flat array in sort,
  // code, _id order.
  if (actions::flagField(call.data, "tree")) return nested(rows);
  return json(rows);
}

std::optional<store::Row> findRow(Call& call, const std::string& id) {
  // An empty id returns nothing without running a query.
  if (id.empty()) return std::nullopt;
  return call.conn.queryOne("SELECT * FROM subject WHERE company_id = ? AND _id = ?",
                            {call.member->companyId, id});
}

bool codeTaken(Call& call, const std::string& type, const std::string& code,
               const std::string& exceptId) {
  // exceptId excludes the subject being edited, so it does not clash with its own code.
  return call.conn
      .queryOne(
          "SELECT 1 AS x FROM subject WHERE company_id = ? AND type = ? AND code = ? AND "
          "_id <> ?",
          {call.member->companyId, type, code, exceptId})
      .has_value();
}

// The fields both a save and an import check. Names may be 2 characters: several standard
// subjects (房租, 工资, 利息…) are, and they must stay editable.
struct Fields {
  std::string name, code, direction, remark;
  // Enabled unless the switch field says otherwise.
  int64_t state = 1;
};
Fields checkedFields(const json& data) {
  // Throws at the first failing field, checked in the order name, code, direction, remark.
  Fields f;
  f.name = text::trim(actions::textField(data, "name"));
  if (f.name.empty()) throw err::badParam("请输入科目名称");
  if (!text::isCleanName(f.name, 2, 10)) throw err::badParam("科目名称长度在 2 - 10个字符");
  f.code = text::trim(actions::textField(data, "code"));
  if (f.code.empty()) throw err::badParam("请输入科目代码");
  if (!text::isCleanName(f.code, 3, 10)) throw err::badParam("科目代码长度在 3 - 10个字符");
  f.direction = actions::textField(data, "direction");
  // Taken untrimmed, so it must be exactly "credit" or "debit".
  if (f.direction != "credit" && f.direction != "debit") throw err::badParam("请选择收支类型");
  f.remark = text::trim(actions::textField(data, "remark", actions::Text::Lines, "描述"));
  // Counted in UTF-8 characters, not bytes.
  if (text::utf8Length(f.remark) > 200) throw err::badParam("描述最多200个字符");
  f.state = actions::switchField(data);
  return f;
}

// A parent may not be the subject itself or one of its descendants.
bool isDescendant(Call& call, std::string pid, const std::string& id) {
  // Walks up the parent chain at most 64 hops; with id A and the chain B→C→A it returns true on
  // the third hop.
  for (int hops = 0; !pid.empty() && hops < 64; ++hops) {
    if (pid == id) return true;
    auto row = findRow(call, pid);
    // A missing ancestor ends the chain: no cycle through id is possible.
    if (!row) return false;
    pid = row->text("pid");
  }
  // A chain still going after 64 hops counts as a descendant, so an overlong or looping chain is
  // refused.
  return !pid.empty();
}

// A sub-subject books in its parent's direction: the pickers offer children under a parent
// of the record's direction.
void checkParent(Call& call, const std::string& pid, const std::string& id, const std::string& type,
                 const std::string& direction) {
  // An empty pid puts the subject on the top level with no checks.
  if (pid.empty()) return;
  auto parent = findRow(call, pid);
  if (!parent || parent->text("type") != type) throw err::refused("上级科目不存在");
  // Only an existing subject can be its own ancestor, so new ones skip the walk.
  if (!id.empty() && isDescendant(call, pid, id)) throw err::refused("不能选择自身或下级作为上级");
  if (parent->text("direction") != direction)
    throw err::refused("子级科目的收支类型须与上级科目一致");
}

json saveSubject(Call& call) {
  const auto& company = call.member->companyId;
  // The fields sit under "data"; the id being edited sits at the top level of the request.
  auto data = call.data.value("data", json());
  if (!data.is_object()) throw err::badParam("参数格式错误: data");
  auto type = typeOf(data);
  auto f = checkedFields(data);
  auto pid = text::trim(actions::textField(data, "pid"));
  auto child = actions::flagField(data, "child");
  auto sort = actions::integerField(data, "sort", 0);
  auto id = actions::textField(call.data, "id");
  std::optional<store::Row> current;
  if (!id.empty()) {
    current = findRow(call, id);
    // The subject must exist in this company with the same type.
    if (!current || current->text("type") != type) throw err::refused("科目不存在");
    // The direction is fixed once records may have been booked in it.
    if (current->text("direction") != f.direction) throw err::refused("收支类型不能修改");
  }
  // Parent checks run before the code check, so a bad parent is reported first.
  checkParent(call, pid, id, type, f.direction);
  if (codeTaken(call, type, f.code, id)) throw err::refused("科目代码「" + f.code + "」已存在");
  auto now = call.services.clock.nowMs();
  json doc = {{"remark", f.remark}};
  if (!current) {
    // A new subject gets its id from the current time, and create_time equals update_time.
    id = newId(now);
    call.conn.execute(
        "INSERT INTO subject (_id, company_id, type, pid, code, name, direction, child, sort, "
        "state, doc, create_time, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {id, company, type, pid, f.code, f.name, f.direction, int64_t{child}, sort, f.state,
         doc.dump(), now, now});
    return {{"_id", id}};
  }
  // type, direction and create_time are left unchanged on update.
  call.conn.execute(
      "UPDATE subject SET pid = ?, code = ?, name = ?, child = ?, sort = ?, state = ?, doc = ?, "
      "update_time = ? WHERE company_id = ? AND _id = ?",
      {pid, f.code, f.name, int64_t{child}, sort, f.state, doc.dump(), now, company, id});
  return {{"_id", id}};
}

json removeSubject(Call& call) {
  const auto& company = call.member->companyId;
  auto id = actions::textField(call.data, "id");
  // An empty or unknown id is refused here.
  if (!findRow(call, id)) throw err::refused("科目不存在");
  // A subject with children cannot go; they must be removed first.
  if (call.conn.queryOne("SELECT 1 AS x FROM subject WHERE company_id = ? AND pid = ?",
                         {company, id}))
    throw err::refused("该科目下还有子级科目，不能删除");
  // A subject already used on settle orders can only be disabled.
  if (call.conn.queryOne("SELECT 1 AS x FROM settle_orders WHERE company_id = ? AND subject_id = ?",
                         {company, id}))
    throw err::refused("该科目已有收支记录，不能删除，你可以禁用该科目");
  call.conn.execute("DELETE FROM subject WHERE company_id = ? AND _id = ?", {company, id});
  return nullptr;
}

// Adds the subjects whose codes are new (disabled subjects count as present). Each lands under
// the longest present code that its own code extends, when that subject has its direction.
json import(Call& call) {
  const auto& company = call.member->companyId;
  auto type = typeOf(call.data);
  auto datas = actions::listField(call.data, "datas");
  if (datas.size() > kMaxImport) throw err::badParam("一次最多导入200个科目");
  std::vector<Fields> wanted;
  // Every entry is validated before any insert, so one bad entry refuses the whole batch.
  for (const auto& d : datas) {
    if (!d.is_object()) throw err::badParam("参数格式错误: datas");
    wanted.push_back(checkedFields(d));
  }
  // Shorter codes first, so a parent in the same batch exists before its children.
  std::stable_sort(wanted.begin(), wanted.end(),
                   [](const Fields& a, const Fields& b) { return a.code.size() < b.code.size(); });
  struct Present {
    std::string id, direction;
  };
  // Existing codes, disabled or not, keyed to their id and direction.
  std::map<std::string, Present> byCode;
  for (const auto& r :
       call.conn.query("SELECT _id, code, direction FROM subject WHERE company_id = ? AND type = ?",
                       {company, type}))
    byCode[r.text("code")] = {r.text("_id"), r.text("direction")};
  auto now = call.services.clock.nowMs();
  int64_t added = 0;
  for (const auto& f : wanted) {
    // A code already present is skipped, including one added earlier in this batch, so among
    // duplicate codes the first wins.
    if (byCode.count(f.code)) continue;
    std::string pid;
    // Tries prefixes from longest to shortest and takes the first whose direction matches: for
    // code 5001 it checks 500, then 50, then 5. Codes have at least 3 characters, so size() - 1
    // cannot underflow.
    for (auto len = f.code.size() - 1; len > 0 && pid.empty(); --len)
      if (auto it = byCode.find(f.code.substr(0, len));
          it != byCode.end() && it->second.direction == f.direction)
        pid = it->second.id;
    auto id = newId(now);
    // Imported subjects start with child 0 and sort 0.
    call.conn.execute(
        "INSERT INTO subject (_id, company_id, type, pid, code, name, direction, child, sort, "
        "state, doc, create_time, update_time) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?)",
        {id, company, type, pid, f.code, f.name, f.direction, f.state,
         json{{"remark", f.remark}}.dump(), now, now});
    // Registering the new code lets longer codes later in the batch nest under it.
    byCode[f.code] = {id, f.direction};
    ++added;
  }
  return {{"count", added}};
}

}  // namespace

std::optional<Subject> findSubject(store::Connection& conn, const std::string& companyId,
                                   const std::string& id) {
  if (id.empty()) return std::nullopt;
  auto r = conn.queryOne("SELECT * FROM subject WHERE company_id = ? AND _id = ?", {companyId, id});
  if (!r) return std::nullopt;
  // A plain view of the row for callers outside this file; child is true only for 1.
  return Subject{r->text("_id"),       r->text("code"),          r->text("name"),
                 r->text("direction"), r->integer("child") == 1, r->integer("state")};
}

void registerSubjectActions(actions::ActionTable& table) {
  using actions::Tx;
  // Listing is read-only and open to any member; the three writes need kWriteRight.
  table.add("finance/subject/listSubject", actions::anyMember(), Tx::Read, listSubjects);
  table.add("finance/subject/saveSubject", actions::anyOf({kWriteRight}), Tx::Write, saveSubject);
  table.add("finance/subject/deleteSubject", actions::anyOf({kWriteRight}), Tx::Write,
            removeSubject);
  table.add("finance/subject/importSubject", actions::anyOf({kWriteRight}), Tx::Write, import);
}

}  // namespace pelor::finance
