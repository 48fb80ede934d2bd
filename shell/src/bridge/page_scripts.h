// The scripts injected into every page at document start, top frame only.
#pragma once

#include <string>
#include <vector>

namespace ruvedoro::bridge {

// The bridge object for a web view of window `label`, keyed by `nonce`, followed by the
// message-box, link and drag-region scripts, in the order they must run.
std::vector<std::string> page_scripts(const std::string& label, const std::string& nonce);

}  // namespace ruvedoro::bridge
