#pragma once
// Income and expense subjects (finance/subject/*): a tree per company and type, codes unique on
// the server, the direction fixed once a subject exists, and the import of standard subjects.
#include <optional>
#include <string>

#include "actions/action_table.h"
#include "store/database.h"

namespace pelor::finance {

struct Subject {
  std::string id, code, name, direction;  // direction "credit" (income) or "debit" (expense)
  bool child = false;                     // records booked against it carry detail rows
  int64_t state = 1;
};
std::optional<Subject> findSubject(store::Connection& conn, const std::string& companyId,
                                   const std::string& id);

void registerSubjectActions(actions::ActionTable& table);

}  // namespace pelor::finance
