// Finding, downloading and verifying a newer release of the program. No GTK: the native
// operations run this on a worker thread and report to the page.
#pragma once

#include <cstdint>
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

// From config/updater.json: { "endpoints": [...], "pubkey": "...", "platform": "linux-x86_64" }.
// With no endpoint or no key no update is ever offered.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string platform = std::string(kPlatformKey);
};

UpdaterSettings parse_updater_settings(const nlohmann::json& settings);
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

  // The package's bytes, once its signature has been verified against the configured key.
  std::variant<std::vector<std::uint8_t>, std::string> download(const Release& release,
                                                                const Progress& progress) const;

 private:
  UpdaterSettings settings_;
  Version current_;
  Fetch fetch_;
};

}  // namespace ruvedoro::updater
