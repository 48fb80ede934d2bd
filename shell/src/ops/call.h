// One native call from a page, as the bridge hands it to an operation after the access check,
// and the means to answer it: the reply, channels back into the page, and the main thread.
// Everything here runs on the main thread unless it says otherwise.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "authority.h"

namespace ruvedoro::ops {

// The page's pending promise. Answered once; dropping it unanswered rejects it, so a page never
// waits forever.
class Reply {
 public:
  explicit Reply(WebKitScriptMessageReply* reply);
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void resolve(const nlohmann::json& value);
  void reject(const std::string& message);

 private:
  WebKitScriptMessageReply* reply_;
};

using ReplyPtr = std::shared_ptr<Reply>;

// A web view that may be gone by the time an answer is ready.
class ViewHandle {
 public:
  explicit ViewHandle(WebKitWebView* view);
  ViewHandle(const ViewHandle& other);
  ViewHandle& operator=(const ViewHandle& other);
  ~ViewHandle();
  // A strong reference while in use, nothing once the view is gone.
  std::shared_ptr<WebKitWebView> lock() const;

 private:
  GWeakRef ref_;
};

struct Call {
  std::string wireName;     // "plugin:<service>|<operation>"
  nlohmann::json args;      // always an object
  std::string windowLabel;  // the calling window, as the shell knows it
  WebKitWebView* view = nullptr;
  grants::Decision decision;
  ReplyPtr reply;
};

// The id of a channel argument, given as the number or as the `{ id }` the page's channel() made.
std::optional<std::int64_t> channel_id(const nlohmann::json& argument);

// Delivers one message to a channel of the page in `view` (nothing if the view is gone).
void send_to_channel(const ViewHandle& view, std::int64_t channel, const nlohmann::json& message);

// Runs `task` on the main thread's loop; callable from any thread.
void run_on_main(std::function<void()> task);

// Runs `work` on a worker thread, then `done` with its result on the main thread.
template <typename Result>
void run_in_background(std::function<Result()> work, std::function<void(Result)> done) {
  std::thread([work = std::move(work), done = std::move(done)]() mutable {
    auto result = std::make_shared<Result>(work());
    run_on_main([done = std::move(done), result] { done(std::move(*result)); });
  }).detach();
}

// The string argument `name`, or nothing when absent or not a string.
std::optional<std::string> string_arg(const nlohmann::json& args, const char* name);

}  // namespace ruvedoro::ops
