// The page<->shell bridge: one script-message channel with reply per web view. Each call names
// an operation by wire name ("plugin:<service>|<operation>") and is checked against the grants
// with the web view's real window label and current URL before it runs; the page's own claims
// (its label, its origin) are never trusted.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace ruvedoro::bridge {

// The web-view installer of the shell: call it for every web view before it loads.
void install_bridge(WebKitWebView* view, const std::string& label);

}  // namespace ruvedoro::bridge
