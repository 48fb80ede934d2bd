// Finding, downloading and verifying a newer release of the program. No GTK: the native
// operations run this on a worker thread and report to the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "http_client.h"
#include "manifest.h"
#include "version.h"

namespace ruvedoro::updater {

// From config/updater.json: { "endpoints": [...], "pubkey": "...", "platform": "linux-x86_64" },
// and from the updater's section of the configuration's `plugins`:
// "dangerousInsecureTransportProtocol" (plain http endpoints and packages; https only without
// it). With no endpoint or no key no update is ever offered.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string platform = std::string(kPlatformKey);
  bool insecureTransport = false;
};

// Packages larger than this are refused while they arrive.
inline constexpr std::uint64_t kMaxPackageBytes = 256ull << 20;

UpdaterSettings parse_updater_settings(const nlohmann::json& settings);
// Adds what the `plugins` section says to settings read from elsewhere.
void apply_plugin_settings(UpdaterSettings& settings, const nlohmann::json& section);
// The settings compiled into the program.
UpdaterSettings embedded_updater_settings();

using Fetch = std::function<std::variant<ops::HttpResponse, ops::HttpError>(const ops::HttpRequest&,
                                                                            const ops::HttpSink&)>;

struct Progress {
  std::function<void(std::int64_t contentLength)> started;
  std::function<void(std::size_t chunkLength)> chunk;
};

class Updater {
 public:
  Updater(UpdaterSettings settings, Version current, Fetch fetch = ops::http_perform);

  // The endpoints are asked in order; the first that serves a usable manifest decides. A
  // release is offered only when it is newer than the running version.
  std::variant<std::optional<Release>, std::string> check() const;

  // Streams the package into a temporary file next to `target`, checks its size and its
  // signature against the configured key, then renames it over `target`. Nothing on success,
  // otherwise why not (the target is then untouched). `cancelled` is polled meanwhile.
  std::optional<std::string> install(const Release& release, const Progress& progress,
                                     const std::filesystem::path& target,
                                     std::function<bool()> cancelled = {}) const;

 private:
  bool transport_allowed(const std::string& url) const;

  UpdaterSettings settings_;
  Version current_;
  Fetch fetch_;
};

}  // namespace ruvedoro::updater
