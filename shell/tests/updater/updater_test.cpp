/*
 * Drives Updater through an injected Fetch: fake() answers from a fixed table of urls, while
 * OverHttp uses the real HTTP client against a local server. check() walks the endpoints in order
 * and yields a newer Release, nothing, or an error string; install() streams the package through
 * sink callbacks, checks its minisign signature with the settings' key and replaces the target,
 * leaving the old file and no temporary on any failure. Each Target gives one case its own folder,
 * so file counts show what install left behind.
 */
#include "updater.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "test_files.h"

namespace ruvedoro::updater {
namespace {

using test_files::read_vector;

// Only the linux-x86_64 platform, with a valid pub_date, so version, url and signature are all a
// case varies.
std::string manifest(const std::string& version, const std::string& url,
                     const std::string& signature) {
  nlohmann::json doc = {
      {"version", version},
      {"pub_date", "2026-12-01T08:00:00Z"},
      {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
  return doc.dump();
}

// Answers from a table of url -> (status, body); a missing url is a transport error.
Fetch fake(std::map<std::string, std::pair<long, std::string>> routes,
           std::vector<std::string>* asked = nullptr) {
  // The routes are copied into the Fetch and asked is kept as a pointer, so the vector must
  // outlive every call.
  return [routes, asked](
             const ops::HttpRequest& request,
             const ops::HttpSink& sink) -> std::variant<ops::HttpResponse, ops::HttpError> {
    if (asked) asked->push_back(request.url);
    auto it = routes.find(request.url);
    if (it == routes.end()) return ops::HttpError{"connection refused"};
    ops::HttpResponse response;
    response.status = it->second.first;
    const std::string& body = it->second.second;
    // The full size goes to onLength before any chunk, as a Content-Length would, so a size limit
    // can act before data arrives.
    if (sink.onLength) sink.onLength(static_cast<std::int64_t>(body.size()));
    const auto* data = reinterpret_cast<const std::uint8_t*>(body.data());
    if (sink.onChunk) {
      // Streams in pieces of at most 10 bytes: a 25-byte body arrives as 10, 10 and 5. Without
      // onChunk the body is returned whole instead.
      for (std::size_t at = 0; at < body.size(); at += 10)
        sink.onChunk({data + at, std::min<std::size_t>(10, body.size() - at)});
    } else {
      response.body.assign(data, data + body.size());
    }
    return response;
  };
}

UpdaterSettings settings(std::vector<std::string> endpoints) {
  return {std::move(endpoints), read_vector("test.pub"), "linux-x86_64", true};
}

// Only versions above 2.0.49 count as updates.
const Version kCurrent = *parse_version("2.0.49");

TEST(Updater, ChecksEndpointsInOrder) {
  struct Case {
    const char* name;
    std::map<std::string, std::pair<long, std::string>> routes;
    std::optional<std::string> offered;  // version offered, nothing for "no update"
    bool error;
  };
  const std::string newer = manifest("2.0.50", "https://r/p", "s");
  // A url missing from the table is a transport error and a 404 is a failed answer; both move on
  // to the second endpoint. Versions compare as numbers: 2.0.3 is older than 2.0.49, although as
  // text it would sort later. Same or older versions give no offer but no error; only endpoints
  // that are all down, or that all answer something unusable such as "<html>" or an object without
  // a version, give an error.
  const Case table[] = {
      {"first answers", {{"https://a/latest.json", {200, newer}}}, "2.0.50", false},
      {"first down, second answers", {{"https://b/latest.json", {200, newer}}}, "2.0.50", false},
      {"first 404, second answers",
       {{"https://a/latest.json", {404, ""}}, {"https://b/latest.json", {200, newer}}},
       "2.0.50",
       false},
      {"same version",
       {{"https://a/latest.json", {200, manifest("2.0.49", "u", "s")}}},
       std::nullopt,
       false},
      {"older version",
       {{"https://a/latest.json", {200, manifest("2.0.3", "u", "s")}}},
       std::nullopt,
       false},
      {"all down", {}, std::nullopt, true},
      {"only garbage",
       {{"https://a/latest.json", {200, "<html>"}}, {"https://b/latest.json", {200, "{}"}}},
       std::nullopt,
       true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    Updater updater(settings({"https://a/latest.json", "https://b/latest.json"}), kCurrent,
                    fake(row.routes));
    auto result = updater.check();
    // The error side is the string; otherwise the result holds an optional Release.
    ASSERT_EQ(std::holds_alternative<std::string>(result), row.error);
    if (row.error) continue;
    const auto& release = std::get<std::optional<Release>>(result);
    EXPECT_EQ(release ? std::optional<std::string>(release->versionText) : std::nullopt,
              row.offered);
  }
}

// With no endpoints, or with an empty key, check offers nothing and does no request at all, which
// asked stays empty to prove.
TEST(Updater, OffersNothingWithoutEndpointsOrKey) {
  std::vector<std::string> asked;
  auto routes = fake({{"https://a/latest.json", {200, manifest("9.0.0", "u", "s")}}}, &asked);
  for (auto config : {UpdaterSettings{{}, read_vector("test.pub"), "linux-x86_64", true},
                      UpdaterSettings{{"https://a/latest.json"}, "", "linux-x86_64", true}}) {
    auto result = Updater(config, kCurrent, routes).check();
    EXPECT_FALSE(std::get<std::optional<Release>>(result));
  }
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(embedded_updater_settings().endpoints.empty());
}

// A program file in a fresh folder, removed with the folder.
class Target {
 public:
  // The counter in the name keeps Targets in one process apart; it is static so every Target
  // shares it.
  Target() {
    dir_ = std::filesystem::temp_directory_path() /
           ("ruvedoro-updater-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
    std::filesystem::create_directories(dir_);
    std::ofstream(path()) << "old program";
  }
  ~Target() { std::filesystem::remove_all(dir_); }
  std::filesystem::path path() const { return dir_ / "ruvedoro"; }
  std::string contents() const { return test_files::read_file(path()); }
  // Entries in the folder, so anything besides the program file shows up as more than one.
  std::size_t files() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                                  std::filesystem::directory_iterator()));
  }

 private:
  static inline int count_ = 0;
  std::filesystem::path dir_;
};

TEST(Updater, InstallStreamsVerifiesAndReplaces) {
  const std::string package = read_vector("package.bin");
  std::string tampered = package;
  tampered.back() ^= 0x20;
  struct Case {
    const char* name;
    std::string signature;
    std::pair<long, std::string> served;
    bool accepted;
  };
  // Tampering changes one bit of the last byte; truncation keeps 5 bytes; a 404 is refused even
  // with the genuine body; and a signature of only a comment line must fail without touching the
  // target.
  const Case table[] = {
      {"genuine", read_vector("package.bin.minisig"), {200, package}, true},
      {"genuine, legacy signature",
       read_vector("package.bin.legacy.minisig"),
       {200, package},
       true},
      {"tampered", read_vector("package.bin.minisig"), {200, tampered}, false},
      {"tampered, legacy signature",
       read_vector("package.bin.legacy.minisig"),
       {200, tampered},
       false},
      {"truncated", read_vector("package.bin.minisig"), {200, package.substr(0, 5)}, false},
      {"not found", read_vector("package.bin.minisig"), {404, package}, false},
      {"malformed signature", "untrusted comment: x", {200, package}, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    Release release;
    release.url = "https://r/ruvedoro";
    release.signature = row.signature;
    Target target;
    Updater updater(settings({}), kCurrent, fake({{release.url, row.served}}));
    // Starts at -2 so a missed length report cannot pass for any real length.
    std::int64_t total = -2;
    std::size_t received = 0;
    auto error = updater.install(release,
                                 {[&](std::int64_t length) { total = length; },
                                  [&](std::size_t chunk) { received += chunk; }},
                                 target.path());
    // An empty optional means accepted; otherwise it holds the reason.
    EXPECT_EQ(!error, row.accepted) << error.value_or("");
    EXPECT_EQ(target.contents(), row.accepted ? package : "old program");
    EXPECT_EQ(target.files(), 1u);  // no temporary left behind
    // For 200 answers the length seen equals the served size and the chunk sizes add up to it.
    if (row.served.first == 200) {
      EXPECT_EQ(total, static_cast<std::int64_t>(row.served.second.size()));
      EXPECT_EQ(received, row.served.second.size());
    }
  }
}

TEST(Updater, RefusesAnOversizedPackageBeforeReadingIt) {
  Release release;
  release.url = "https://r/ruvedoro";
  release.signature = read_vector("package.bin.minisig");
  bool more = true;
  // The sink comes from install itself, so onLength is present even though the test passes no
  // progress callbacks; returning false must stop the download.
  Fetch huge = [&](const ops::HttpRequest&,
                   const ops::HttpSink& sink) -> std::variant<ops::HttpResponse, ops::HttpError> {
    // One byte over kMaxPackageBytes must already be refused from the length alone.
    more = sink.onLength(static_cast<std::int64_t>(kMaxPackageBytes) + 1);
    if (!more) return ops::HttpError{"aborted"};
    return ops::HttpResponse{200, "OK", release.url, {}, {}};
  };
  Target target;
  auto error = Updater(settings({}), kCurrent, huge).install(release, {}, target.path());
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("too large"), std::string::npos) << *error;
  EXPECT_FALSE(more);
  EXPECT_EQ(target.contents(), "old program");
  EXPECT_EQ(target.files(), 1u);
}

// Plain http is used for endpoints and packages only when the settings allow it.
TEST(Updater, PlainHttpOnlyWhenAllowed) {
  // Endpoint a offers 2.0.50 over http; endpoint b offers 2.0.51 over https, but its package url
  // is http as well.
  const std::string newer = manifest("2.0.50", "http://r/p", read_vector("package.bin.minisig"));
  for (bool insecure : {false, true}) {
    SCOPED_TRACE(insecure ? "allowed" : "refused");
    std::vector<std::string> asked;
    auto config = settings({"http://a/latest.json", "https://b/latest.json"});
    config.insecureTransport = insecure;
    Updater updater(config, kCurrent,
                    fake({{"http://a/latest.json", {200, newer}},
                          {"https://b/latest.json", {200, manifest("2.0.51", "http://r/p", "s")}},
                          {"http://r/p", {200, read_vector("package.bin")}}},
                         &asked));
    auto found = std::get<std::optional<Release>>(updater.check());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->versionText, insecure ? "2.0.50" : "2.0.51");
    Target target;
    auto error = updater.install(*found, {}, target.path());
    EXPECT_EQ(!error, insecure) << error.value_or("");
    EXPECT_EQ(std::ranges::count(asked, "http://a/latest.json"), insecure ? 1 : 0);
    EXPECT_EQ(std::ranges::count(asked, "http://r/p"), insecure ? 1 : 0);
  }
  // The setting reads true from a boolean; a string of the wrong type then leaves it as it was.
  UpdaterSettings parsed = parse_updater_settings(
      nlohmann::json::parse(R"({"dangerousInsecureTransportProtocol": true})"));
  EXPECT_TRUE(parsed.insecureTransport);
  apply_plugin_settings(parsed,
                        nlohmann::json::parse(R"({"dangerousInsecureTransportProtocol": "yes"})"));
  EXPECT_TRUE(parsed.insecureTransport);  // a value of the wrong type changes nothing
}

// The real client against a server on 127.0.0.1: manifest, then the package.
TEST(Updater, OverHttp) {
  const std::string package = read_vector("package.bin");
  httplib::Server server;
  // Captured by reference and set after binding, before any request, so the manifest handler names
  // the real port.
  int port = 0;
  server.Get("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(manifest("2.0.50", "http://127.0.0.1:" + std::to_string(port) + "/ruvedoro",
                             read_vector("package.bin.minisig")),
                    "application/json");
  });
  server.Get("/ruvedoro", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(package, "application/octet-stream");
  });
  server.Get("/redirect", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd");
  });
  port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // No Fetch is given, so the real client is used; /missing.json has no handler and its failure
  // moves the check on to /latest.json.
  Updater updater(settings({base + "/missing.json", base + "/latest.json"}), kCurrent);
  auto check = updater.check();
  ASSERT_TRUE(std::holds_alternative<std::optional<Release>>(check))
      << std::get<std::string>(check);
  auto release = std::get<std::optional<Release>>(check);
  ASSERT_TRUE(release);
  Target target;
  auto error = updater.install(*release, {}, target.path());
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(target.contents(), package);

  // Neither a redirect to a file URL nor a file URL given directly may be fetched.
  ops::HttpRequest escape;
  escape.url = base + "/redirect";
  EXPECT_TRUE(std::holds_alternative<ops::HttpError>(ops::http_perform(escape)));
  ops::HttpRequest fileUrl;
  fileUrl.url = "file:///etc/passwd";
  EXPECT_TRUE(std::holds_alternative<ops::HttpError>(ops::http_perform(fileUrl)));

  server.stop();
  thread.join();
}

}  // namespace
}  // namespace ruvedoro::updater
