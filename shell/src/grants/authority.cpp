/*
 * Decides whether a page may call a native operation and with which scopes. check compares the
 * caller's URL with the application origin to choose between local and remote rules. It refuses
 * when any matching deny rule exists and then needs at least one matching allow rule. Last, it
 * merges the scope sets of the matching rules with the service's global scope. The embedded
 * instance is built once from the compiled grant data and then only read.
 */
#include "authority.h"

#include <algorithm>
#include <set>

#include "embedded.h"

namespace ruvedoro::grants {

PermissionAuthority::PermissionAuthority(CatalogueMap catalogues, GrantTable table,
                                         std::string appOrigin)
    : catalogues_(std::move(catalogues)),
      table_(std::move(table)),
      appOrigin_(std::move(appOrigin)) {}

// Built on first use; if building throws, for instance because a pattern does not compile, the
// next call tries again.
const PermissionAuthority& PermissionAuthority::embedded() {
  static const PermissionAuthority authority(embedded_catalogues(), embedded_grant_table(),
                                             std::string(embedded_app_origin()));
  return authority;
}

// A local rule matches only a page on the application origin, and a remote rule only another
// origin whose URL its pattern accepts, so a remote rule without a pattern never matches. The
// caller must then match one web-view glob or one window glob.
bool PermissionAuthority::rule_matches(const GrantRule& rule, const CallSite& site,
                                       bool local) const {
  const bool contextMatches = rule.context == Context::Local
                                  ? local
                                  : !local && rule.urlPattern && rule.urlPattern->matches(site.url);
  if (!contextMatches) return false;
  auto matchesLabel = [](const std::vector<LabelGlob>& globs, std::string_view label) {
    return std::any_of(globs.begin(), globs.end(),
                       [&](const LabelGlob& glob) { return glob.matches(label); });
  };
  return matchesLabel(rule.webviews, site.webviewLabel) ||
         matchesLabel(rule.windows, site.windowLabel);
}

Decision PermissionAuthority::check(std::string_view wireName, const CallSite& site) const {
  Decision decision;
  // Computed once, so deny and allow rules are judged against the same context.
  decision.localOrigin = same_origin(site.url, appOrigin_);
  auto matching = [&](const OperationGrant& grant) {
    std::vector<const GrantRule*> out;
    for (const auto& rule : grant.allowed)
      if (rule_matches(rule, site, decision.localOrigin)) out.push_back(&rule);
    return out;
  };
  // Denial is checked first and wins: a matching deny rule refuses the call even when an allow
  // rule also matches.
  if (auto denied = table_.denied.find(wireName);
      denied != table_.denied.end() && !matching(denied->second).empty()) {
    decision.reason = "operation denied: " + std::string(wireName);
    return decision;
  }
  auto grant = table_.allowed.find(wireName);
  if (grant == table_.allowed.end()) {
    decision.reason = "operation not granted: " + std::string(wireName);
    return decision;
  }
  const auto rules = matching(grant->second);
  if (rules.empty()) {
    decision.reason = "operation not allowed for this window or page: " + std::string(wireName);
    return decision;
  }
  decision.allowed = true;
  // Several rules can share one scope id, and the set keeps that scope set from being appended
  // twice; rules without a scope id add no scope.
  std::set<std::uint64_t> seen;
  for (const GrantRule* rule : rules) {
    if (!rule->scopeId || !seen.insert(*rule->scopeId).second) continue;
    const ScopeSet& set = table_.operationScopes.at(*rule->scopeId);
    decision.scope.allow.insert(decision.scope.allow.end(), set.allow.begin(), set.allow.end());
    decision.scope.deny.insert(decision.scope.deny.end(), set.deny.begin(), set.deny.end());
  }
  // wire names are "plugin:<service>|<operation>"
  constexpr std::string_view kPrefix = "plugin:";
  // For "plugin:fs|read" the service is "fs"; a name without the prefix gives an empty service,
  // which finds a global scope only if one is stored under an empty key.
  const auto bar = wireName.find('|');
  const auto service = wireName.starts_with(kPrefix)
                           ? wireName.substr(kPrefix.size(), bar - kPrefix.size())
                           : std::string_view();
  // Appended after the rule scopes, so allow and deny lists list operation entries first and the
  // global ones last.
  if (auto global = table_.globalScopes.find(service); global != table_.globalScopes.end()) {
    const ScopeSet& set = global->second;
    decision.scope.allow.insert(decision.scope.allow.end(), set.allow.begin(), set.allow.end());
    decision.scope.deny.insert(decision.scope.deny.end(), set.deny.begin(), set.deny.end());
  }
  return decision;
}

}  // namespace ruvedoro::grants
