/*
 * Turns each HTTP request into an answer. Router::route decodes the path and picks a handler:
 * cloud functions under /fn/, cloud objects under /obj/, uploads to /file, downloads under /file/,
 * static pages, and dev-only extras. Handlers report failure by throwing, and Router::handle turns
 * PlatformError and malformed JSON into JSON failure answers and other errors into a bare 500,
 * then adds CORS, gzip and the payload length. Two throws are not failures: a call that needs the
 * hashing lane, or a company whose places are full, comes back as Elsewhere with the lane (and
 * ask) it needs. Before a body is read, plan sets its size limit and quick marks cheap requests.
 */
#include "transport/routes.h"

#include <iostream>

#include "accounts/user_store.h"
#include "actions/idempotency.h"
#include "actions/params.h"
#include "core/errors.h"
#include "files/upload_policy.h"
#include "services/services.h"
#include "transport/courier_stand_in.h"
#include "transport/gzip.h"
#include "transport/json_body.h"
#include "transport/multipart.h"

namespace pelor::transport {
namespace {

const char* const kJson = "application/json; charset=utf-8";
constexpr std::size_t kCompressFrom = 1024;  // smaller answers gain nothing from gzip
// Answers are made per call: speed over size. Level 1 costs less than half of level 6's
// instructions on a list answer and makes it ~17 % larger (30 KB of JSON: 2.3 KB, not 2.0).
constexpr int kAnswerGzipLevel = 1;

// Every answer repeats the request's HTTP version and is JSON unless another content type is
// given. The body text is moved in.
Response answer(const RequestHeader& request, http::status status, std::string body,
                const char* contentType = kJson) {
  Response res{status, request.version()};
  res.set(http::field::content_type, contentType);
  res.body().text = std::move(body);
  return res;
}

// Produces compact JSON of the form {"success":false,"error":{"code":...,"message":...}}. The
// replace handler turns invalid UTF-8 in a message into replacement characters instead of throwing
// while an error is being reported.
std::string failureBody(const std::string& code, const std::string& message) {
  return nlohmann::json{{"success", false}, {"error", {{"code", code}, {"message", message}}}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// An absent header reads as an empty string, so callers treat a missing token and an empty one
// alike.
std::string field(const RequestHeader& header, http::field name) {
  auto it = header.find(name);
  return it == header.end() ? std::string() : std::string(it->value());
}

std::string field(const RequestHeader& header, std::string_view name) {
  auto it = header.find(name);
  return it == header.end() ? std::string() : std::string(it->value());
}

bool acceptsGzip(const RequestHeader& header) {
  return field(header, http::field::accept_encoding).find("gzip") != std::string::npos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of the target with its query cut off and %XX decoded; empty when malformed.
std::optional<std::string> decodedPath(std::string_view target) {
  // The query is cut off before decoding, so an encoded %3F stays in the path as a literal '?'.
  target = target.substr(0, target.find('?'));
  if (target.empty() || target.front() != '/') return std::nullopt;
  std::string out;
  out.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      out += target[i];
      continue;
    }
    // Each % needs two more characters. "/a%4" (size 4, % at index 2) fails because 2 + 2 is not
    // below 4, while "/%41" decodes to "/A".
    if (i + 2 >= target.size()) return std::nullopt;
    int high = hexValue(target[i + 1]), low = hexValue(target[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // A decoded %2F becomes a real '/', so it splits segments in route just like a literal one.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The JSON object body of a call; a PlatformError when it is malformed or nests too deep.
nlohmann::json parseBody(const Request& request) {
  // Nesting is bounded by kMaxJsonDepth. A well-formed array or scalar body is refused just like
  // malformed text.
  auto body = parseBoundedJson(request.body());
  if (!body || !body->is_object())
    throw PlatformError(400, "invalid-request", "请求格式错误: 需要 JSON 对象");
  return std::move(*body);
}

// Moves `body[key]` out when it is an object (or an array, when allowed); {} when absent.
nlohmann::json takeObject(nlohmann::json& body, const char* key, bool allowArray) {
  // A JSON null counts as absent, and any other non-object type, such as a string, is refused. A
  // value that is taken is moved out of body.
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return nlohmann::json::object();
  if (it->is_object() || (allowArray && it->is_array())) return std::move(*it);
  throw PlatformError(400, "invalid-request", std::string("请求格式错误: ") + key);
}

std::string baseUrlOf(const RequestHeader& header, const Site& site) {
  // The Host header is used exactly as sent, falling back to the configured host and port. The
  // scheme is always http.
  auto host = field(header, http::field::host);
  if (host.empty()) host = site.host + ":" + std::to_string(site.port);
  return "http://" + host;
}

actions::Envelope envelope(const Request& request, const Site& site,
                           const std::string& clientAddress) {
  actions::Envelope env;
  env.token = field(request, "token");
  // An Idempotency-Key longer than the limit is dropped, and the call goes on without one rather
  // than being refused.
  if (auto key = field(request, "Idempotency-Key"); key.size() <= actions::kMaxIdempotencyKeyLength)
    env.idempotencyKey = std::move(key);
  env.baseUrl = baseUrlOf(request, site);
  env.clientAddress = clientAddress;
  return env;
}

actions::Envelope functionEnvelope(const Request& request, const Site& site,
                                   const std::string& clientAddress) {
  auto body = parseBody(request);
  auto env = envelope(request, site, clientAddress);
  auto action = body.find("action");
  // action must be a non-empty string of at most 200 bytes. data may be an object or an array, and
  // companyId a string or null.
  if (action == body.end() || !action->is_string() || action->get<std::string>().empty() ||
      action->get<std::string>().size() > 200)
    throw PlatformError(400, "invalid-request", "请求格式错误: action");
  env.action = action->get<std::string>();
  env.data = takeObject(body, "data", true);
  auto company = body.find("companyId");
  if (company != body.end() && !company->is_null()) {
    if (!company->is_string())
      throw PlatformError(400, "invalid-request", "请求格式错误: companyId");
    env.companyId = company->get<std::string>();
  }
  env.clientInfo = takeObject(body, "clientInfo", false);
  return env;
}

actions::Envelope objectEnvelope(const Request& request, const Site& site,
                                 const std::string& method, const std::string& clientAddress) {
  auto body = parseBody(request);
  auto env = envelope(request, site, clientAddress);
  // The action of an object call is the method named in the path. Only the first element of
  // params, which must be an object, becomes data; further elements are ignored.
  env.action = method;
  auto params = body.find("params");
  if (params != body.end() && !params->is_null()) {
    if (!params->is_array()) throw PlatformError(400, "invalid-request", "请求格式错误: params");
    if (!params->empty()) {
      if (!(*params)[0].is_object())
        throw PlatformError(400, "invalid-request", "请求格式错误: params");
      env.data = std::move((*params)[0]);
    }
  }
  env.clientInfo = takeObject(body, "clientInfo", false);
  return env;
}

// Path segments after `prefix`, split at '/'; empty when the path does not start with it.
std::vector<std::string> segmentsAfter(const std::string& path, std::string_view prefix) {
  // With prefix /fn/: /fn/login gives [login], /fn/a/ gives [a, ""], and /fn/ gives [""]. This is
  // why callers check that segments are non-empty.
  if (!path.starts_with(prefix)) return {};
  std::vector<std::string> out;
  std::size_t start = prefix.size();
  while (true) {
    auto end = path.find('/', start);
    out.push_back(path.substr(start, end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

bool isSceneId(const std::vector<std::string>& segments) {
  return segments.size() == 1 && segments[0].size() == 24 &&
         segments[0].find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Thrown on the common lane by a call that hashes a password.
struct ForHashingLane {};
struct ForCompanyPlace {
  // The ask travels with the throw so handle can return it in Elsewhere, and the caller can wait
  // for that exact place.
  CompanyLanes::Ask ask;
};

void requireLane(const actions::ActionSpec* spec, Lane lane) {
  // A null spec (an unknown action) stays on the current lane for the dispatcher to answer. An
  // Own-transaction spec met on the common lane is sent to the hashing lane.
  if (spec && spec->tx == actions::Tx::Own && lane == Lane::Common) throw ForHashingLane{};
}

// A call made in a company, a read as much as a posting, holds one of the company's places while
// it runs: taken here on the common lane, or held already by a call that waited for it.
std::optional<CompanyLanes::Place> placeFor(const actions::ActionSpec* spec,
                                            const std::string& company, Lane lane,
                                            CompanyLanes& lanes) {
  // Calls on other lanes, calls made outside a company, and unknown actions take no place here.
  if (lane != Lane::Common || !spec || company.empty()) return {};
  CompanyLanes::Ask ask{company,
                        spec->heavy ? CompanyLanes::Weight::Heavy : CompanyLanes::Weight::Light};
  auto place = lanes.tryEnter(ask);
  // When the company has no free place, the call gives up its worker and waits as Lane::Turn
  // instead of blocking that worker.
  if (!place) throw ForCompanyPlace{std::move(ask)};
  return place;
}

void compressLarge(const RequestHeader& request, Response& res) {
  auto& text = res.body().text;
  // Answers that already carry a Content-Encoding, such as a shared pre-gzipped reply, are left as
  // they are.
  if (text.size() < kCompressFrom || res.count(http::field::content_encoding) ||
      !compressible(res[http::field::content_type]) || !acceptsGzip(request))
    return;
  text = gzip(text, kAnswerGzipLevel);
  res.set(http::field::content_encoding, "gzip");
  res.insert(http::field::vary, "Accept-Encoding");
}

}  // namespace

Router::Router(const Site& site, const Tables& tables, actions::Dispatcher& dispatcher,
               store::Database& db, Services& services, CompanyLanes& lanes)
    : site_(site),
      tables_(tables),
      dispatcher_(dispatcher),
      db_(db),
      services_(services),
      lanes_(lanes),
      allowedOrigins_(site.corsOrigins.begin(), site.corsOrigins.end()) {
  allowedOrigins_.insert("app://localhost");
  // Without a web directory, page_ stays empty and every unmatched GET ends in a 404.
  if (site.webDir) page_.emplace(*site.webDir);
}

BodyPlan Router::plan(const RequestHeader& header) const {
  // A POST to /file may exceed the largest stored file by 64 KiB, which leaves room for the
  // multipart delimiters and part headers.
  if (header.method() != http::verb::post) return {kMaxOtherBytes, false};
  auto target = header.target();
  if (target == "/file" || target.starts_with("/file?"))
    return {files::FileStorage::kMaxBytes + 64 * 1024, true};
  return {kMaxCallBytes, false};
}

bool Router::quick(const Request& request) const {
  constexpr std::size_t kQuickBytes = 16 * 1024;  // parsed in microseconds
  // Only OPTIONS and usage statistics of at most 16 KiB count as quick; a larger body of either
  // kind does not.
  if (request.body().size() > kQuickBytes) return false;
  if (request.method() == http::verb::options) return true;
  // Usage statistics: parsed and dropped.
  return request.method() == http::verb::post &&
         request.target().starts_with("/obj/uni-stat-receiver/");
}

std::optional<Response> Router::refuseWithoutSession(const RequestHeader& header) {
  // A valid token gives nullopt. A BizError from authenticate becomes a 401 carrying its code, and
  // any other error becomes a logged 500.
  try {
    auto conn = db_.acquire();
    services_.sessions.authenticate(*conn, field(header, "token"));
    return std::nullopt;
  } catch (const BizError& e) {
    return failure(&header, http::status::unauthorized, e.code().get<std::string>(), e.what());
  } catch (const std::exception& e) {
    std::cerr << "[error] " << e.what() << std::endl;
    return failure(&header, http::status::internal_server_error, "internal-error",
                   "服务器内部错误");
  }
}

std::optional<SessionHolder> Router::sessionHolder(const RequestHeader& header) {
  auto token = field(header, "token");
  // Without a token there is no database lookup at all.
  if (token.empty()) return std::nullopt;
  try {
    auto conn = db_.acquireReader();
    auto user = accounts::SessionService::userOf(token);
    store::Rows company;
    // authenticate also runs the extra query, so one call both checks the token and fills company
    // with the user's default company. If no row comes back, company stays empty.
    auto session = services_.sessions.authenticate(
        *conn, token,
        {"SELECT default_company_id FROM user_account WHERE _id = " + user.sql, user.params},
        company);
    return SessionHolder{session.userId, company.empty()
                                             ? std::string()
                                             : company.front().text("default_company_id")};
  } catch (const std::exception&) {
    // Any failure, an invalid token included, reads as no session holder.
    return std::nullopt;
  }
}

Response Router::failure(const RequestHeader* header, http::status status, const std::string& code,
                         const std::string& message) const {
  // Without a header, an empty one is used instead, so the answer gets that header's default
  // version and no CORS header.
  static const RequestHeader none;
  auto res = answer(header ? *header : none, status, failureBody(code, message));
  if (header) allowOrigin(*header, res);
  return res;
}

std::variant<Response, Elsewhere> Router::handle(const Request& request,
                                                 const std::string& clientAddress, Lane lane) {
  Response res;
  try {
    res = route(request, clientAddress, lane);
  } catch (const ForHashingLane&) {
    // No answer is built for these: CORS, gzip and length handling are skipped, and the caller
    // gets back only the lane (and, for Turn, the ask) the call needs.
    return Elsewhere{Lane::Hashing, {}};
  } catch (ForCompanyPlace& wait) {
    return Elsewhere{Lane::Turn, std::move(wait.ask)};
  } catch (const PlatformError& e) {
    res = answer(request, static_cast<http::status>(e.status()), failureBody(e.code(), e.what()));
  } catch (const nlohmann::json::exception&) {
    // A JSON type error that escapes a handler, such as reading a field of the wrong type, becomes
    // a 400.
    res =
        answer(request, http::status::bad_request, failureBody("invalid-request", "请求格式错误"));
  } catch (const std::exception& e) {
    // The message is logged but never sent; the client sees only internal-error.
    std::cerr << "[error] " << e.what() << std::endl;
    res = answer(request, http::status::internal_server_error,
                 failureBody("internal-error", "服务器内部错误"));
  }
  allowOrigin(request, res);
  compressLarge(request, res);
  // prepare_payload sets the length fields from the final body, so it must run after compression.
  res.prepare_payload();
  // The size is read after compression, so a HEAD answer reports the same length a GET with the
  // same headers would get.
  if (request.method() == http::verb::head) {
    // The header tells the size; a HEAD answer carries no body.
    auto size = res.body().size();
    res.body().clear();
    res.content_length(size);
  }
  return res;
}

void Router::allowOrigin(const RequestHeader& header, Response& res) const {
  auto origin = field(header, http::field::origin);
  // Origins match as exact strings. Vary: Origin stops shared caches from reusing an answer across
  // origins.
  if (!allowedOrigins_.count(origin)) return;
  res.set(http::field::access_control_allow_origin, origin);
  res.insert(http::field::vary, "Origin");
}

Response Router::route(const Request& request, const std::string& clientAddress, Lane lane) {
  auto path = decodedPath(request.target());
  if (!path) throw PlatformError(400, "bad-request", "请求错误");
  auto method = request.method();
  // Preflight requests are answered for any path, without a token and before any routing.
  if (method == http::verb::options) {
    Response res{http::status::no_content, request.version()};
    res.set(http::field::access_control_allow_methods, "GET, POST, OPTIONS");
    res.set(http::field::access_control_allow_headers, "token, content-type");
    res.set(http::field::access_control_max_age, "600");
    return res;
  }
  // In dev mode, courierStandIn may answer first, ahead of every real route.
  if (site_.dev)
    if (auto standIn = courierStandIn(request, *path, services_)) return std::move(*standIn);
  if (method == http::verb::post) {
    // Only /fn/<name> with exactly one non-empty segment matches; /fn/a/b falls through to the
    // 404.
    if (auto fn = segmentsAfter(*path, "/fn/"); fn.size() == 1 && !fn[0].empty())
      return callFunction(request, fn[0], clientAddress, lane);
    if (auto obj = segmentsAfter(*path, "/obj/");
        obj.size() == 2 && !obj[0].empty() && !obj[1].empty())
      return callObject(request, obj[0], obj[1], clientAddress, lane);
    if (*path == "/file") return upload(request);
    if (auto scene = segmentsAfter(*path, "/dev/scene/"); site_.dev && isSceneId(scene))
      return reportScene(request, scene[0]);
  }
  if (method == http::verb::get || method == http::verb::head) {
    // Everything after /file/ is the cloud path, slashes included. HEAD goes through the same
    // handlers and loses its body in handle.
    if (path->starts_with("/file/") && path->size() > 6) return download(request, path->substr(6));
    if (page_) return page(request, *path);
  }
  // Other methods and unmatched POST paths end here. With a web directory, every unmatched GET or
  // HEAD goes to page instead.
  throw PlatformError(404, "not-found", "请求的地址不存在");
}

Response Router::callFunction(const Request& request, const std::string& name,
                              const std::string& clientAddress, Lane lane) {
  auto table = tables_.functions.find(name);
  // The function is looked up before the body is parsed, so an unknown function gets a 404 even
  // when the body is malformed.
  if (table == tables_.functions.end())
    throw PlatformError(404, "function-not-found", "云函数不存在: " + name);
  auto call = functionEnvelope(request, site_, clientAddress);
  // The spec depends on the action inside the body, so the body is parsed even when the call is
  // then sent to another lane.
  const auto* spec = table->second.find(call.action);
  requireLane(spec, lane);
  // place stays alive until this method returns, so the company's place is held throughout the
  // dispatch.
  auto place = placeFor(spec, call.companyId, lane, lanes_);
  auto reply = dispatcher_.callFunction(table->second, call);
  // When a pre-gzipped copy of this reply is cached and the client accepts gzip, that shared
  // buffer is sent as is. The Content-Encoding set here makes compressLarge leave it alone.
  if (auto gzipped = acceptsGzip(request) ? compressed_.find(reply) : nullptr) {
    auto res = answer(request, http::status::ok, "");
    res.body().share(std::move(gzipped));
    res.set(http::field::content_encoding, "gzip");
    res.insert(http::field::vary, "Accept-Encoding");
    return res;
  }
  return answer(request, http::status::ok, successBody(reply));
}

Response Router::callObject(const Request& request, const std::string& object,
                            const std::string& method, const std::string& clientAddress,
                            Lane lane) {
  if (object == "uni-stat-receiver") {
    // Usage statistics are accepted and dropped: nothing here reads them.
    parseBody(request);
    // The body was parsed above only so that a malformed one still gets a 400.
    return answer(request, http::status::ok, successBody({{{"errCode", 0}}, nullptr}));
  }
  auto table = tables_.objects.find(object);
  if (table == tables_.objects.end())
    throw PlatformError(404, "object-not-found", "云对象不存在: " + object);
  auto spec = table->second.find(method);
  // The method is looked up and the lane checked before the body is parsed, so the body is parsed
  // only on the lane that runs the call.
  if (!spec) throw PlatformError(404, "method-not-found", "云对象方法不存在: " + method);
  requireLane(spec, lane);
  auto reply =
      dispatcher_.callObject(table->second, objectEnvelope(request, site_, method, clientAddress));
  return answer(request, http::status::ok, successBody(reply));
}

Response Router::upload(const Request& request) {
  auto conn = db_.acquire();
  std::string userId;
  try {
    // Authentication comes first, so an upload without a valid session is refused before its body
    // is parsed.
    userId = services_.sessions.authenticate(*conn, field(request, "token")).userId;
  } catch (const BizError& e) {
    throw PlatformError(401, e.code().get<std::string>(), e.what());
  }
  auto parts = parseMultipart(field(request, http::field::content_type), request.body());
  // The pointers point into `parts` itself, which outlives them (a copy made for the loop
  // would not).
  const FormPart *file = nullptr, *cloudPathPart = nullptr, *companyPart = nullptr;
  if (parts)
    for (const auto& part : *parts) {
      if (part.name == "file") file = &part;
      if (part.name == "cloudPath") cloudPathPart = &part;
      if (part.name == "companyId") companyPart = &part;
    }
  if (!file || !cloudPathPart)
    throw PlatformError(400, "invalid-request", "上传需要 cloudPath 和 file");
  // Only the file part is measured, not the whole body, which plan allows to run 64 KiB past this
  // limit.
  if (file->content.size() > files::FileStorage::kMaxBytes)
    throw PlatformError(413, "payload-too-large", "文件过大");
  std::string cloudPath(cloudPathPart->content);
  std::string companyId(companyPart ? companyPart->content : std::string_view());
  switch (files::uploadVerdict(*conn, userId, cloudPath, companyId)) {
    case files::UploadVerdict::BadPath:
      throw PlatformError(400, "invalid-path", "文件路径无效");
    case files::UploadVerdict::BadName:
      throw PlatformError(400, "invalid-name", "文件名不能包含控制字符");
    case files::UploadVerdict::Forbidden:
      throw PlatformError(403, "forbidden-path", "无权上传到该目录");
    case files::UploadVerdict::Allowed:
      break;
  }
  auto stored = services_.storage.store(*conn, services_.files,
                                        files::storageOwners(userId, cloudPath, companyId),
                                        cloudPath, std::string(file->content));
  if (!stored) throw PlatformError(400, "invalid-path", "文件路径无效");
  auto url = baseUrlOf(request, site_) + "/file/" + files::FileStorage::urlPath(*stored);
  if (files::HandoffLinks::holds(*stored))
    url += "?" + services_.handoffs.query(*stored, services_.clock.nowMs());
  return answer(request, http::status::ok, nlohmann::json{{"fileID", url}, {"url", url}}.dump());
}

Response Router::download(const Request& request, const std::string& cloudPath) {
  // A hand-off file opens only by its signed address, within its day.
  auto relative = files::FileStorage::safePath(cloudPath);
  if (relative && files::HandoffLinks::holds(*relative)) {
    std::string_view target(request.target().data(), request.target().size());
    auto mark = target.find('?');
    auto query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    // A query that does not open the file gets the same 404 as a missing file.
    if (!services_.handoffs.opens(*relative, query, services_.clock.nowMs()))
      throw PlatformError(404, "file-not-found", "文件不存在");
  }
  auto path = services_.files.locate(cloudPath);
  auto type = path ? files::FileStorage::contentType(path->string()) : std::string();
  // Streamed from the disk as the client reads it, never read whole into memory.
  auto res = answer(request, http::status::ok, "", type.c_str());
  // A missing file and one that cannot be opened for streaming both end in a 404.
  if (!path || !res.body().stream(*path)) throw PlatformError(404, "file-not-found", "文件不存在");
  res.set("X-Content-Type-Options", "nosniff");
  // Uploaded files are shown, never run.
  res.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  return res;
}

Response Router::page(const Request& request, const std::string& path) {
  // find is told whether the client accepts gzip, and may return a pre-compressed shared copy
  // instead of a path to stream.
  auto file = page_->find(path, acceptsGzip(request));
  if (!file) throw PlatformError(404, "not-found", "请求的地址不存在");
  auto res = answer(request, http::status::ok, "", file->contentType.c_str());
  if (file->gzipped) {
    res.body().share(std::move(file->gzipped));
    res.set(http::field::content_encoding, "gzip");
  } else if (!res.body().stream(file->path)) {
    throw PlatformError(404, "not-found", "请求的地址不存在");
  }
  // Vary is added for compressible types whichever copy was sent, because another client could be
  // given the other one.
  if (compressible(file->contentType)) res.insert(http::field::vary, "Accept-Encoding");
  return res;
}

Response Router::reportScene(const Request& request, const std::string& sceneId) {
  // Stands in for the phone confirming a scanned code; only with --dev.
  auto body = parseBody(request);
  auto state = actions::enumValue(body.value("state", nlohmann::json()), {1, 9, -1});
  if (!state) throw PlatformError(400, "invalid-request", "state must be 1, 9 or -1");
  auto conn = db_.acquire();
  std::string userId;
  // An absent or unknown username leaves userId empty, which only state 9 refuses.
  if (auto name = body.find("username"); name != body.end() && name->is_string())
    userId = accounts::userIdByUsername(*conn, *name).value_or("");
  if (*state == 9 && userId.empty()) throw PlatformError(404, "user-not-found", "no such user");
  // report runs inside a write transaction and returns false when the scene is not open, which
  // becomes a 404.
  bool done = store::inTransaction(*conn, store::Connection::TxMode::Write, [&] {
    return services_.scenes.report(*conn, sceneId, *state, userId, takeObject(body, "data", false));
  });
  if (!done) throw PlatformError(404, "scene-not-found", "no open scene");
  return answer(request, http::status::ok, nlohmann::json{{"success", true}}.dump());
}

}  // namespace pelor::transport
