/*
 * Reads updater settings from JSON, asks update endpoints for a release manifest, and downloads,
 * verifies and installs a package. check walks the endpoints through the injected fetch and caps
 * each body at a megabyte. It stops at the first manifest that parses and offers that release only
 * when it is newer. install streams the package into a StagedFile while a PackageVerifier follows
 * the same bytes, and enforces kMaxPackageBytes in both sink callbacks. It maps the file back when
 * the signature needs the whole package, and commits only after verification succeeds. On every
 * earlier return the StagedFile goes out of scope uncommitted.
 */
#include "updater.h"

#include <sys/mman.h>

#include "install.h"
#include "signature.h"

namespace ruvedoro::updater {

// Defined in the source CMake generates from config/updater.json.
std::string_view embedded_updater_json();

namespace {

// Only a final 2xx status counts as success.
bool success(long status) { return status >= 200 && status < 300; }

// A read-only view of a file's bytes, unmapped when it goes.
class MappedFile {
 public:
  // A zero-size file is not mapped and data_ stays null. ok() is then true and bytes() is empty,
  // so an empty package can still reach verification.
  MappedFile(int fd, std::uint64_t size) : size_(size) {
    if (size_ > 0) data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ~MappedFile() {
    // Only a real mapping is unmapped; a null or failed one is left alone.
    if (data_ != MAP_FAILED && data_) ::munmap(data_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  bool ok() const { return data_ != MAP_FAILED; }
  std::span<const unsigned char> bytes() const {
    if (!data_ || data_ == MAP_FAILED) return {};
    return {static_cast<const unsigned char*>(data_), size_};
  }

 private:
  std::uint64_t size_;
  void* data_ = nullptr;
};

}  // namespace

// Input that is not an object yields the defaults. With no endpoints, check then never offers a
// release. Endpoints that are not strings are skipped.
UpdaterSettings parse_updater_settings(const nlohmann::json& settings) {
  UpdaterSettings out;
  if (!settings.is_object()) return out;
  if (auto endpoints = settings.find("endpoints");
      endpoints != settings.end() && endpoints->is_array())
    for (const auto& endpoint : *endpoints)
      if (endpoint.is_string()) out.endpoints.push_back(endpoint.get<std::string>());
  if (auto platform = settings.find("platform");
      platform != settings.end() && platform->is_string())
    out.platform = platform->get<std::string>();
  if (auto key = settings.find("pubkey"); key != settings.end() && key->is_string())
    out.pubkey = key->get<std::string>();
  // The same object may also carry the transport flag, so it gets the plugin settings too.
  apply_plugin_settings(out, settings);
  return out;
}

void apply_plugin_settings(UpdaterSettings& settings, const nlohmann::json& section) {
  if (!section.is_object()) return;
  auto flag = section.find("dangerousInsecureTransportProtocol");
  // Only a boolean value changes the flag; anything else keeps the current setting.
  if (flag != section.end() && flag->is_boolean()) settings.insecureTransport = flag->get<bool>();
}

UpdaterSettings embedded_updater_settings() {
  // Malformed embedded JSON parses to a discarded value, which is not an object, so the defaults
  // are used.
  return parse_updater_settings(nlohmann::json::parse(embedded_updater_json(), nullptr, false));
}

Updater::Updater(UpdaterSettings settings, Version current, Fetch fetch)
    : settings_(std::move(settings)), current_(std::move(current)), fetch_(std::move(fetch)) {}

std::variant<std::optional<Release>, std::string> Updater::check() const {
  // With no endpoint or no key, the result is "no release" rather than an error.
  if (settings_.endpoints.empty() || settings_.pubkey.empty()) return std::optional<Release>();
  std::string lastError = "no update endpoint answered";
  for (const auto& endpoint : settings_.endpoints) {
    // A refused endpoint is recorded as the latest error and the next endpoint is tried.
    if (!transport_allowed(endpoint)) {
      lastError = endpoint + ": plain http is not allowed for updates";
      continue;
    }
    ops::HttpRequest request;
    request.url = endpoint;
    request.plainHttp = settings_.insecureTransport;
    request.totalTimeoutMs = 60'000;
    request.headers = {{"Accept", "application/json"}};
    // A manifest is small: anything beyond a megabyte is not one.
    std::vector<std::uint8_t> body;
    // A declared length above 1 MiB (1048576 bytes) is refused up front. The chunk callback stops
    // the transfer once the collected body passes the same limit, which also covers bodies longer
    // than they declared.
    ops::HttpSink sink{[](std::int64_t length) { return length <= (1 << 20); },
                       [&](std::span<const std::uint8_t> chunk) {
                         body.insert(body.end(), chunk.begin(), chunk.end());
                         return body.size() <= (1 << 20);
                       }};
    auto answer = fetch_(request, sink);
    if (auto* error = std::get_if<ops::HttpError>(&answer)) {
      lastError = endpoint + ": " + error->message;
      continue;
    }
    const auto& response = std::get<ops::HttpResponse>(answer);
    if (!success(response.status)) {
      lastError = endpoint + ": HTTP " + std::to_string(response.status);
      continue;
    }
    auto manifest =
        parse_manifest(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
                       settings_.platform);
    if (auto* error = std::get_if<std::string>(&manifest)) {
      lastError = endpoint + ": " + *error;
      continue;
    }
    auto& release = std::get<Release>(manifest);
    // The first usable manifest decides even when it is not newer; later endpoints are not asked.
    if (release.version > current_) return std::optional<Release>(std::move(release));
    return std::optional<Release>();
  }
  // Only the last endpoint's failure is reported when none answered usably.
  return lastError;
}

bool Updater::transport_allowed(const std::string& url) const {
  return settings_.insecureTransport || url.starts_with("https://");
}

std::optional<std::string> Updater::install(const Release& release, const Progress& progress,
                                            const std::filesystem::path& target,
                                            std::function<bool()> cancelled) const {
  // Checked before anything is staged, so a refused URL leaves no temporary file.
  if (!transport_allowed(release.url))
    return "the update package was refused: plain http is not allowed for updates";
  auto staging = StagedFile::create(target);
  if (auto* error = std::get_if<std::string>(&staging)) return *error;
  auto& staged = std::get<StagedFile>(staging);
  PackageVerifier verifier(release.signature, settings_.pubkey);
  std::optional<std::string> failure;
  ops::HttpSink sink{[&](std::int64_t length) {
                       // The declared length is checked before progress starts; kMaxPackageBytes
                       // is 268435456 bytes.
                       if (length > static_cast<std::int64_t>(kMaxPackageBytes)) {
                         failure = "the update package is too large";
                         return false;
                       }
                       if (progress.started) progress.started(length);
                       return true;
                     },
                     [&](std::span<const std::uint8_t> chunk) {
                       // The running total is checked before writing, so the staged file never
                       // grows past the limit even without a declared length.
                       if (staged.size() + chunk.size() > kMaxPackageBytes) {
                         failure = "the update package is too large";
                         return false;
                       }
                       if (!staged.write(chunk)) {
                         failure = "cannot write the new program file";
                         return false;
                       }
                       // The verifier sees only bytes that were written successfully, so the hash
                       // matches the staged file.
                       verifier.update(chunk);
                       if (progress.chunk) progress.chunk(chunk.size());
                       return true;
                     }};
  ops::HttpRequest request;
  request.url = release.url;
  request.plainHttp = settings_.insecureTransport;
  request.totalTimeoutMs = 30 * 60'000;
  request.cancelled = std::move(cancelled);
  auto answer = fetch_(request, sink);
  // A reason set by a sink takes precedence over what fetch reports, so the message names the
  // refusal.
  if (failure) return *failure;
  if (auto* error = std::get_if<ops::HttpError>(&answer)) return error->message;
  if (long status = std::get<ops::HttpResponse>(answer).status; !success(status))
    return "the update package could not be downloaded: HTTP " + std::to_string(status);
  Verification verification;
  if (verifier.needs_whole()) {
    // A pure signature needs the package as written, so it is read back through the staged file's
    // descriptor after all writes.
    MappedFile whole(staged.fd(), staged.size());
    if (!whole.ok()) return "cannot read the new program file back";
    verification = verifier.finish(whole.bytes());
  } else {
    // A prehashed signature already has its digest from the pieces, so no bytes are passed.
    verification = verifier.finish({});
  }
  if (!verification.valid) return "the update package was refused: " + verification.reason;
  // Renaming over the target happens only after a valid signature.
  return staged.commit();
}

}  // namespace ruvedoro::updater
