#include "updater.h"

#include "signature.h"

namespace ruvedoro::updater {

// Defined in the source CMake generates from config/updater.json.
std::string_view embedded_updater_json();

namespace {

bool success(long status) { return status >= 200 && status < 300; }

}  // namespace

UpdaterSettings parse_updater_settings(const nlohmann::json& settings) {
  UpdaterSettings out;
  if (!settings.is_object()) return out;
  for (const auto& endpoint : settings.value("endpoints", nlohmann::json::array()))
    if (endpoint.is_string()) out.endpoints.push_back(endpoint.get<std::string>());
  out.pubkey = settings.value("pubkey", "");
  out.platform = settings.value("platform", std::string(kPlatformKey));
  return out;
}

UpdaterSettings embedded_updater_settings() {
  return parse_updater_settings(nlohmann::json::parse(embedded_updater_json(), nullptr, false));
}

Updater::Updater(UpdaterSettings settings, Version current, Fetch fetch)
    : settings_(std::move(settings)), current_(std::move(current)), fetch_(std::move(fetch)) {}

std::variant<std::optional<Release>, std::string> Updater::check() const {
  if (settings_.endpoints.empty() || settings_.pubkey.empty()) return std::optional<Release>();
  std::string lastError = "no update endpoint answered";
  for (const auto& endpoint : settings_.endpoints) {
    ops::HttpRequest request;
    request.url = endpoint;
    request.headers = {{"Accept", "application/json"}};
    auto answer = fetch_(request, {});
    if (auto* error = std::get_if<ops::HttpError>(&answer)) {
      lastError = endpoint + ": " + error->message;
      continue;
    }
    const auto& response = std::get<ops::HttpResponse>(answer);
    if (!success(response.status)) {
      lastError = endpoint + ": HTTP " + std::to_string(response.status);
      continue;
    }
    auto manifest = parse_manifest(
        std::string_view(reinterpret_cast<const char*>(response.body.data()), response.body.size()),
        settings_.platform);
    if (auto* error = std::get_if<std::string>(&manifest)) {
      lastError = endpoint + ": " + *error;
      continue;
    }
    auto& release = std::get<Release>(manifest);
    if (release.version > current_) return std::optional<Release>(std::move(release));
    return std::optional<Release>();
  }
  return lastError;
}

std::variant<std::vector<std::uint8_t>, std::string> Updater::download(
    const Release& release, const Progress& progress) const {
  std::vector<std::uint8_t> bytes;
  ops::HttpSink sink{[&](std::int64_t length) {
                       if (progress.started) progress.started(length);
                     },
                     [&](std::span<const std::uint8_t> chunk) {
                       bytes.insert(bytes.end(), chunk.begin(), chunk.end());
                       if (progress.chunk) progress.chunk(chunk.size());
                       return true;
                     }};
  ops::HttpRequest request;
  request.url = release.url;
  auto answer = fetch_(request, sink);
  if (auto* error = std::get_if<ops::HttpError>(&answer)) return error->message;
  if (long status = std::get<ops::HttpResponse>(answer).status; !success(status))
    return "the update package could not be downloaded: HTTP " + std::to_string(status);
  auto verification = verify_minisign(bytes, release.signature, settings_.pubkey);
  if (!verification.valid) return "the update package was refused: " + verification.reason;
  return bytes;
}

}  // namespace ruvedoro::updater
