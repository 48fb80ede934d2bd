#pragma once
// What each path of the HTTP face does: the call envelope of cloud functions and objects,
// file upload and download, CORS, the built page and (with --dev) the stand-ins for the phone
// and the courier platform.
// Connections, limits and threads are the server's business (http_server.cpp).
#include <boost/beast/http.hpp>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "actions/dispatcher.h"
#include "transport/answer_body.h"
#include "transport/company_lanes.h"
#include "transport/compressed_answers.h"
#include "transport/site.h"
#include "transport/static_files.h"
#include "transport/tables.h"

namespace pelor {
struct Services;
}

namespace pelor::transport {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using RequestHeader = http::request_header<>;
using Response = http::response<AnswerBody>;

// Bodies of calls are small; uploads may carry a whole file plus the form around it.
constexpr std::uint64_t kMaxCallBytes = 1024 * 1024;
constexpr std::uint64_t kMaxOtherBytes = 8 * 1024;

// Which workers answer a call: calls that hash a password (their actions run their own
// transactions) have workers of their own, so that a queue of sign-ins never stands in front
// of other calls. Calls made in a company run in one of their company's places (CompanyLanes), on
// the common workers or, for an export, on the lanes' own: `Turn` is a call that waited for its
// place and holds it.
enum class Lane { Common, Hashing, Turn };

// Where handle() sends a request it does not answer: to the hashing lane, or to wait for the
// place it asks for.
struct Elsewhere {
  Lane lane;
  CompanyLanes::Ask ask;
};

// Who a request's valid session belongs to: the account and the company it works in ("" when
// it has chosen none).
struct SessionHolder {
  std::string userId;
  std::string companyId;
};

struct BodyPlan {
  std::uint64_t limit;
  bool sessionFirst;  // the token is checked before a byte of the body is read
};

class Router {
 public:
  Router(const Site& site, const Tables& tables, actions::Dispatcher& dispatcher,
         store::Database& db, Services& services, CompanyLanes& lanes);

  // How much body the request may send; decided from its header alone.
  BodyPlan plan(const RequestHeader& header) const;
  // Whether the answer needs neither the store nor the disk nor much work, so that the
  // connection's own thread may make it.
  bool quick(const Request& request) const;
  // The 401 for an upload whose token is not a valid session; empty when it is.
  std::optional<Response> refuseWithoutSession(const RequestHeader& header);
  // Whose valid session the request's token is; empty when it is none. Never throws.
  std::optional<SessionHolder> sessionHolder(const RequestHeader& header);
  // Answers a whole request; never throws. On the common lane a call that hashes a password, or
  // a call made in a company that may not take one of its places now, is not answered but sent
  // elsewhere, to be handled again there.
  std::variant<Response, Elsewhere> handle(const Request& request, const std::string& clientAddress,
                                           Lane lane);
  // A failure the transport answers itself (oversized, malformed, busy), with CORS headers.
  Response failure(const RequestHeader* header, http::status status, const std::string& code,
                   const std::string& message) const;

 private:
  Response route(const Request& request, const std::string& clientAddress, Lane lane);
  Response callFunction(const Request& request, const std::string& name,
                        const std::string& clientAddress, Lane lane);
  Response callObject(const Request& request, const std::string& object, const std::string& method,
                      const std::string& clientAddress, Lane lane);
  Response upload(const Request& request);
  Response download(const Request& request, const std::string& cloudPath);
  Response reportScene(const Request& request, const std::string& sceneId);
  Response page(const Request& request, const std::string& path);
  void allowOrigin(const RequestHeader& header, Response& response) const;

  const Site& site_;
  const Tables& tables_;
  actions::Dispatcher& dispatcher_;
  store::Database& db_;
  Services& services_;
  CompanyLanes& lanes_;
  std::set<std::string> allowedOrigins_;
  CompressedAnswers compressed_;
  std::optional<StaticFiles> page_;
};

}  // namespace pelor::transport
