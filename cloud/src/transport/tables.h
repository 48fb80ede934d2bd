#pragma once
// The action tables the HTTP face dispatches to, by cloud function and cloud object name.
#include <map>
#include <string>

#include "actions/action_table.h"

namespace pelor::transport {

struct Tables {
  std::map<std::string, actions::ActionTable> functions;  // by cloud function name
  std::map<std::string, actions::ActionTable> objects;    // by cloud object name
};

}  // namespace pelor::transport
