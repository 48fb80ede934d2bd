// The access decision run before every native call from a page.
#pragma once

#include <string>
#include <string_view>

#include "catalogue.h"
#include "grant_table.h"

namespace ruvedoro::grants {

// Who is calling, as the shell knows it (never as the page claims it).
struct CallSite {
  std::string_view windowLabel;
  std::string_view webviewLabel;
  std::string_view url;  // the calling web view's current URL
};

struct Decision {
  bool allowed = false;
  bool localOrigin = false;  // the page is the application's own
  ScopeSet scope;      // operation scopes of the matching rules, then the service's global one
  std::string reason;  // why a call was refused
};

class PermissionAuthority {
 public:
  PermissionAuthority(CatalogueMap catalogues, GrantTable table, std::string appOrigin);

  // The authority of this program: the embedded catalogues and grants.
  static const PermissionAuthority& embedded();

  Decision check(std::string_view wireName, const CallSite& site) const;

  const CatalogueMap& catalogues() const { return catalogues_; }
  const GrantTable& table() const { return table_; }
  const std::string& app_origin() const { return appOrigin_; }

 private:
  bool rule_matches(const GrantRule& rule, const CallSite& site, bool local) const;

  CatalogueMap catalogues_;
  GrantTable table_;
  std::string appOrigin_;
};

}  // namespace ruvedoro::grants
