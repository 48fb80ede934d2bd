#include "transport/http_server.h"

#include <httplib.h>

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "accounts/user_store.h"
#include "app/services.h"
#include "core/errors.h"
#include "files/upload_policy.h"
#include "transport/compressed_answers.h"

namespace pelor::transport {
namespace {

constexpr std::size_t kWorkers = 64;
constexpr std::size_t kMaxCallBytes = 4 * 1024 * 1024;
const char* const kJson = "application/json; charset=utf-8";

void sendJson(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJson);
}

void sendFailure(httplib::Response& res, int status, const std::string& code,
                 const std::string& message) {
  sendJson(res, status, {{"success", false}, {"error", {{"code", code}, {"message", message}}}});
}

void sendAnswer(httplib::Response& res, const actions::Reply& reply) {
  res.status = 200;
  res.body = successBody(reply);
  res.set_header("Content-Type", kJson);
}

bool acceptsGzip(const httplib::Request& req) {
  return req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
}

// The JSON body of a call; a PlatformError when it is missing, oversized or malformed.
nlohmann::json parseBody(const httplib::Request& req) {
  if (req.body.size() > kMaxCallBytes)
    throw PlatformError(413, "payload-too-large", "请求数据过大");
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    throw PlatformError(400, "invalid-request", "请求格式错误: 需要 JSON 对象");
  return body;
}

nlohmann::json objectOr(const nlohmann::json& body, const char* key, bool allowArray) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return nlohmann::json::object();
  if (it->is_object() || (allowArray && it->is_array())) return *it;
  throw PlatformError(400, "invalid-request", std::string("请求格式错误: ") + key);
}

std::string baseUrlOf(const httplib::Request& req, const Options& options) {
  auto host = req.get_header_value("Host");
  if (host.empty()) host = options.host + ":" + std::to_string(options.port);
  return "http://" + host;
}

actions::Envelope functionEnvelope(const httplib::Request& req, const Options& options) {
  auto body = parseBody(req);
  actions::Envelope env;
  auto action = body.find("action");
  if (action == body.end() || !action->is_string() || action->get<std::string>().empty() ||
      action->get<std::string>().size() > 200)
    throw PlatformError(400, "invalid-request", "请求格式错误: action");
  env.action = action->get<std::string>();
  env.data = objectOr(body, "data", true);
  auto company = body.find("companyId");
  if (company != body.end() && !company->is_null()) {
    if (!company->is_string())
      throw PlatformError(400, "invalid-request", "请求格式错误: companyId");
    env.companyId = company->get<std::string>();
  }
  env.clientInfo = objectOr(body, "clientInfo", false);
  env.token = req.get_header_value("token");
  env.baseUrl = baseUrlOf(req, options);
  env.clientAddress = req.remote_addr;
  return env;
}

actions::Envelope objectEnvelope(const httplib::Request& req, const Options& options,
                                 const std::string& method) {
  auto body = parseBody(req);
  actions::Envelope env;
  env.action = method;
  auto params = body.find("params");
  if (params != body.end() && !params->is_null()) {
    if (!params->is_array()) throw PlatformError(400, "invalid-request", "请求格式错误: params");
    if (!params->empty()) {
      if (!(*params)[0].is_object())
        throw PlatformError(400, "invalid-request", "请求格式错误: params");
      env.data = (*params)[0];
    }
  }
  env.clientInfo = objectOr(body, "clientInfo", false);
  env.token = req.get_header_value("token");
  env.baseUrl = baseUrlOf(req, options);
  env.clientAddress = req.remote_addr;
  return env;
}

// Runs `work`, turning platform failures and unexpected errors into the failure envelope.
template <typename Work>
void guarded(httplib::Response& res, Work&& work) {
  try {
    work();
  } catch (const PlatformError& e) {
    sendFailure(res, e.status(), e.code(), e.what());
  } catch (const std::exception& e) {
    std::cerr << "[error] " << e.what() << std::endl;
    sendFailure(res, 500, "internal-error", "服务器内部错误");
  }
}

}  // namespace

HttpServer::HttpServer(const Options& options, const Tables& tables,
                       actions::Dispatcher& dispatcher, store::Database& db, Services& services)
    : options_(options),
      tables_(tables),
      dispatcher_(dispatcher),
      db_(db),
      services_(services),
      server_(std::make_unique<httplib::Server>()) {
  // A kept-alive connection holds a worker, so allow for many open desks (and the benchmark).
  server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };  // owned by httplib
  server_->set_payload_max_length(files::FileStorage::kMaxBytes + 64 * 1024);
  server_->set_keep_alive_max_count(10000);
  server_->set_tcp_nodelay(true);  // small answers must not wait for the peer's delayed ACK
  routeCors();
  routeCalls();
  routeFiles();
  if (options_.dev) routeDev();
  if (options_.webDir && !server_->set_mount_point("/", options_.webDir->string()))
    throw std::runtime_error("cannot serve the page from " + options_.webDir->string());
  server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413)
      sendFailure(res, 413, "payload-too-large", "请求数据过大");
    else if (res.status == 404)
      sendFailure(res, 404, "not-found", "请求的地址不存在");
    else
      sendFailure(res, res.status, "bad-request", "请求错误");
  });
  server_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        sendFailure(res, 500, "internal-error", "服务器内部错误");
      });
}

HttpServer::~HttpServer() = default;

bool HttpServer::run() { return server_->listen(options_.host.c_str(), options_.port); }

void HttpServer::stop() { server_->stop(); }

void HttpServer::routeCors() {
  std::set<std::string> allowed(options_.corsOrigins.begin(), options_.corsOrigins.end());
  allowed.insert("app://localhost");
  auto allow = [allowed](const httplib::Request& req, httplib::Response& res) {
    auto origin = req.get_header_value("Origin");
    if (!allowed.count(origin)) return;
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Vary", "Origin");
  };
  server_->set_post_routing_handler(allow);
  // The origin header itself is added by the post-routing handler above.
  server_->Options(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "token, content-type");
    res.set_header("Access-Control-Max-Age", "600");
    res.status = 204;
  });
}

void HttpServer::routeCalls() {
  server_->Post(R"(/fn/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(res, [&] {
      auto table = tables_.functions.find(req.matches[1]);
      if (table == tables_.functions.end())
        throw PlatformError(404, "function-not-found", "云函数不存在: " + req.matches[1].str());
      auto reply = dispatcher_.callFunction(table->second, functionEnvelope(req, options_));
      res.set_header("Vary", "Accept-Encoding");
      if (auto gzipped = acceptsGzip(req) ? compressed_.find(reply) : nullptr) {
        res.status = 200;
        res.body = *gzipped;
        res.set_header("Content-Type", kJson);
        res.set_header("Content-Encoding", "gzip");
        return;
      }
      sendAnswer(res, reply);
    });
  });
  server_->Post(R"(/obj/([^/]+)/([^/]+))", [this](const httplib::Request& req,
                                                  httplib::Response& res) {
    guarded(res, [&] {
      std::string object = req.matches[1], method = req.matches[2];
      if (object == "uni-stat-receiver") {
        // Usage statistics are accepted and dropped: nothing here reads them.
        parseBody(req);
        return sendAnswer(res, {{{"errCode", 0}}, nullptr});
      }
      auto table = tables_.objects.find(object);
      if (table == tables_.objects.end())
        throw PlatformError(404, "object-not-found", "云对象不存在: " + object);
      if (!table->second.find(method))
        throw PlatformError(404, "method-not-found", "云对象方法不存在: " + method);
      sendAnswer(res, dispatcher_.callObject(table->second, objectEnvelope(req, options_, method)));
    });
  });
}

void HttpServer::routeFiles() {
  server_->Post("/file", [this](const httplib::Request& req, httplib::Response& res) {
    guarded(res, [&] {
      auto conn = db_.acquire();
      std::string userId;
      try {
        userId = services_.sessions.authenticate(*conn, req.get_header_value("token")).userId;
      } catch (const BizError& e) {
        throw PlatformError(401, e.code().get<std::string>(), e.what());
      }
      if (!req.is_multipart_form_data() || !req.has_file("file") || !req.has_file("cloudPath"))
        throw PlatformError(400, "invalid-request", "上传需要 cloudPath 和 file");
      if (req.get_file_value("file").content.size() > files::FileStorage::kMaxBytes)
        throw PlatformError(413, "payload-too-large", "文件过大");
      const auto& cloudPath = req.get_file_value("cloudPath").content;
      switch (files::uploadVerdict(*conn, userId, cloudPath)) {
        case files::UploadVerdict::BadPath:
          throw PlatformError(400, "invalid-path", "文件路径无效");
        case files::UploadVerdict::Forbidden:
          throw PlatformError(403, "forbidden-path", "无权上传到该目录");
        case files::UploadVerdict::Allowed:
          break;
      }
      auto stored = services_.files.save(cloudPath, req.get_file_value("file").content);
      if (!stored) throw PlatformError(400, "invalid-path", "文件路径无效");
      auto url = baseUrlOf(req, options_) + "/file/" + files::FileStorage::urlPath(*stored);
      sendJson(res, 200, nlohmann::json{{"fileID", url}, {"url", url}});
    });
  });
  server_->Get(R"(/file/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    auto path = services_.files.locate(req.matches[1]);
    if (!path) return sendFailure(res, 404, "file-not-found", "文件不存在");
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    res.set_header("X-Content-Type-Options", "nosniff");
    // Uploaded files are shown, never run.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_content(content.str(), files::FileStorage::contentType(path->string()));
  });
}

void HttpServer::routeDev() {
  // Stands in for the phone confirming a scanned code; only with --dev.
  server_->Post(R"(/dev/scene/([0-9a-f]{24}))",
                [this](const httplib::Request& req, httplib::Response& res) {
                  guarded(res, [&] {
                    auto body = parseBody(req);
                    int state = body.value("state", 0);
                    if (state != 1 && state != 9 && state != -1)
                      throw PlatformError(400, "invalid-request", "state must be 1, 9 or -1");
                    auto conn = db_.acquire();
                    std::string userId;
                    if (auto name = body.find("username"); name != body.end() && name->is_string())
                      userId = accounts::userIdByUsername(*conn, *name).value_or("");
                    if (state == 9 && userId.empty())
                      throw PlatformError(404, "user-not-found", "no such user");
                    bool done = store::inTransaction(*conn, store::Connection::TxMode::Write, [&] {
                      return services_.scenes.report(*conn, req.matches[1], state, userId,
                                                     objectOr(body, "data", false));
                    });
                    if (!done) throw PlatformError(404, "scene-not-found", "no open scene");
                    sendJson(res, 200, {{"success", true}});
                  });
                });
}

}  // namespace pelor::transport
