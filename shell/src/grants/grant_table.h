// The resolved grant table: which window and page may call which native operation, and the
// scopes a granted call runs with.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "glob.h"
#include "url_pattern.h"

namespace ruvedoro::grants {

enum class Context { Local, Remote };

struct GrantRule {
  Context context = Context::Local;
  std::optional<UrlPattern> urlPattern;  // set for Remote
  std::vector<LabelGlob> windows;
  std::vector<LabelGlob> webviews;
  std::optional<std::uint64_t> scopeId;
};

struct OperationGrant {
  std::string wireName;  // "plugin:<service>|<operation>"
  std::vector<GrantRule> allowed;
  std::vector<GrantRule> denied;
};

struct ScopeSet {
  ScopeList allow;
  ScopeList deny;
};

struct GrantTable {
  std::map<std::string, OperationGrant, std::less<>> allowed;
  std::map<std::string, OperationGrant, std::less<>> denied;
  std::map<std::uint64_t, ScopeSet> operationScopes;
  std::map<std::string, ScopeSet, std::less<>> globalScopes;
  bool hasAppOperations = false;
};

}  // namespace ruvedoro::grants
