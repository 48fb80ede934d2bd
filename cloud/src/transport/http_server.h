#pragma once
// The HTTP face of pelor-cloud: the call envelope of cloud functions and objects, file
// storage, CORS, the built page and (with --dev) the stand-in for the phone.
#include <map>
#include <memory>
#include <string>

#include "actions/action_table.h"
#include "actions/dispatcher.h"
#include "app/options.h"
#include "transport/compressed_answers.h"

namespace httplib {
class Server;
}

namespace pelor::transport {

struct Tables {
  std::map<std::string, actions::ActionTable> functions;  // by cloud function name
  std::map<std::string, actions::ActionTable> objects;    // by cloud object name
};

class HttpServer {
 public:
  HttpServer(const Options& options, const Tables& tables, actions::Dispatcher& dispatcher,
             store::Database& db, Services& services);
  ~HttpServer();
  // Blocks until stop(); false when the address cannot be bound.
  bool run();
  void stop();

 private:
  void routeCalls();
  void routeFiles();
  void routeDev();
  void routeCors();

  const Options& options_;
  const Tables& tables_;
  actions::Dispatcher& dispatcher_;
  store::Database& db_;
  Services& services_;
  CompressedAnswers compressed_;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace pelor::transport
