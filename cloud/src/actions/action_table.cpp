/*
 * Registers named actions, each with its read or write mode, handler, ordered counters and
 * optional prepare step. At registration it refuses combinations that could deadlock: counters or
 * a prepare step on a non-write action, counters taken in opposite orders across actions, and the
 * company turn named after another counter. takenAfter_ builds up a graph of which counter has
 * been taken after which, and keepCounterOrder checks it on each add. setCompanyTurn re-checks
 * every action already registered. Read-ahead hooks attach only to a Tx::Read action that was
 * added earlier.
 */
#include "actions/action_table.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "core/text.h"

namespace pelor::actions {

std::string Call::deviceId() const {
  // A missing or non-string "deviceId" gives "". Otherwise the value is cut by text::truncateUtf8
  // to 128.
  if (clientInfo.is_object()) {
    auto it = clientInfo.find("deviceId");
    if (it != clientInfo.end() && it->is_string())
      return std::string(text::truncateUtf8(it->get_ref<const std::string&>(), 128));
  }
  return {};
}

namespace {

// Every export is named so ("goods/index/exportGoods", "sales/orders/exportOrders"), whichever
// area adds it: one rule here, so that a new export cannot miss it.
bool isExport(const std::string& name) {
  // With no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole name is tested;
  // "exportAll" counts as an export.
  return std::string_view(name).substr(name.rfind('/') + 1).starts_with("export");
}

}  // namespace

void ActionTable::add(const std::string& name, Rule rule, Tx tx, Handler handler, Counters counters,
                      Prepare prepare) {
  if (!counters.empty() && tx != Tx::Write)
    throw std::logic_error("only a Tx::Write action queues on counters: " + name);
  if (prepare && tx != Tx::Write)
    throw std::logic_error("only a Tx::Write action has a prepare step: " + name);
  // The order and turn checks run before the spec is stored; the duplicate-name check comes after
  // them.
  keepCounterOrder(name, counters);
  checkTurnFirst(name, counters);
  if (!specs_
           .emplace(name, ActionSpec{std::move(rule),
                                     tx,
                                     std::move(handler),
                                     std::move(counters),
                                     std::move(prepare),
                                     {},
                                     {},
                                     isExport(name)})
           .second)
    throw std::logic_error("action registered twice: " + name);
}

// Two calls that take two counters in opposite orders (directly, or through others) could each
// hold one and wait for the other.
void ActionTable::keepCounterOrder(const std::string& name, const Counters& counters) {
  // A depth-first search over the takenAfter_ edges; seen stops cycles from looping forever.
  auto reaches = [this](const std::string& from, const std::string& to) {
    std::vector<const std::string*> next{&from};
    std::unordered_set<std::string> seen{from};
    while (!next.empty()) {
      auto at = takenAfter_.find(*next.back());
      next.pop_back();
      if (at == takenAfter_.end()) continue;
      for (const auto& later : at->second) {
        if (later == to) return true;
        if (seen.insert(later).second) next.push_back(&later);
      }
    }
    return false;
  };
  for (std::size_t i = 1; i < counters.size(); ++i) {
    // Refuses a counter named twice in a row, or a pair where the later counter already leads back
    // to the earlier one. For example, once an action with [A, B] records A→B, a later [B, A]
    // finds that A reaches B and throws.
    if (counters[i] == counters[i - 1] || reaches(counters[i], counters[i - 1]))
      throw std::logic_error("counters named out of the table's order: " + name);
    // Only adjacent pairs become edges; longer chains are found by following them in reaches.
    takenAfter_[counters[i - 1]].insert(counters[i]);
  }
}

void ActionTable::setCompanyTurn(const std::string& counter) {
  companyTurn_ = counter;
  // Actions added before the turn was set are checked now, so the rule holds whichever call comes
  // first.
  for (const auto& [name, spec] : specs_) checkTurnFirst(name, spec.counters);
}

// Every other write holds the turn shared before its own counters: one naming the turn after
// another counter could hold that counter while it waits for the turn, behind such a write.
void ActionTable::checkTurnFirst(const std::string& name, const Counters& counters) const {
  // Nothing is checked when no turn is set, when there are no counters, or when the turn is
  // already first.
  if (companyTurn_.empty() || counters.empty() || counters.front() == companyTurn_) return;
  if (std::find(counters.begin(), counters.end(), companyTurn_) != counters.end())
    throw std::logic_error("the company's turn is named after another counter: " + name);
}

ActionSpec& ActionTable::readerSpec(const std::string& name) {
  auto it = specs_.find(name);
  // An unknown name and a non-Read action both throw.
  if (it == specs_.end() || it->second.tx != Tx::Read)
    throw std::logic_error("only a Tx::Read action added before reads ahead: " + name);
  return it->second;
}

void ActionTable::readAhead(const std::string& name, ReadAhead reads) {
  readerSpec(name).readAhead = std::move(reads);
}

void ActionTable::readAheadAsMember(const std::string& name, ReadAheadAsMember reads) {
  readerSpec(name).readAheadAsMember = std::move(reads);
}

const ActionSpec* ActionTable::find(const std::string& name) const {
  auto it = specs_.find(name);
  return it == specs_.end() ? nullptr : &it->second;
}

std::vector<std::string> ActionTable::names() const {
  std::vector<std::string> out;
  for (const auto& entry : specs_) out.push_back(entry.first);
  return out;
}

std::vector<std::string> ActionTable::unknownCodes(
    const std::unordered_set<std::string>& known) const {
  std::vector<std::string> unknown;
  // Each rule code missing from `known` is listed as "name: code".
  for (const auto& [name, spec] : specs_)
    for (const auto& code : spec.rule.codes)
      if (!known.count(code)) unknown.push_back(name + ": " + code);
  return unknown;
}

}  // namespace pelor::actions
