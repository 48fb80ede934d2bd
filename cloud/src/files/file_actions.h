#pragma once
// Action table of the file manager: the company's stored files, as a list.
#include "actions/action_table.h"

namespace pelor::files {

void registerFileActions(actions::ActionTable& table);

}  // namespace pelor::files
