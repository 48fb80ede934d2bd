// One native call from a page, as the bridge hands it to an operation after the access check,
// and the means to answer it: the reply, channels back into the page, the main thread and the
// worker pool. Everything here runs on the main thread unless it says otherwise.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "app/worker_pool.h"
#include "authority.h"

namespace ruvedoro::ops {

// The page's pending promise. Answered once; dropping it unanswered rejects it, so a page never
// waits forever. May be dropped on any thread: the answer itself is always given on the main
// thread.
class Reply {
 public:
  // Receives the answer: the result as JSON text, or the error message.
  using Sink = std::function<void(bool ok, const std::string& text)>;
  // Answers the page's message through the reply, with values made in the context the message's
  // value lives in.
  Reply(WebKitScriptMessageReply* reply, JSCContext* context);
  explicit Reply(Sink sink);
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void resolve(const nlohmann::json& value);
  void reject(const std::string& message);

 private:
  void answer(bool ok, std::string text);
  Sink sink_;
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

class OpsService;

struct Call {
  std::string wireName;     // "plugin:<service>|<operation>"
  nlohmann::json args;      // always an object
  std::string windowLabel;  // the calling window, as the shell knows it
  WebKitWebView* view = nullptr;
  grants::Decision decision;
  ReplyPtr reply;
  OpsService* service = nullptr;  // the registered service that answers
};

// The id of a channel argument, given as the number or as the `{ id }` the page's channel() made.
std::optional<std::int64_t> channel_id(const nlohmann::json& argument);

// Delivers one message to a channel of the page in `view` (nothing if the view is gone).
void send_to_channel(const ViewHandle& view, std::int64_t channel, const nlohmann::json& message);

// Delivers bytes to a channel as a Uint8Array of the bytes followed by `tail`. The bytes travel
// as Base64 text, which a worker may prepare with encode_channel_bytes().
std::string encode_channel_bytes(std::int64_t channel, std::span<const std::uint8_t> bytes,
                                 std::uint8_t tail);
void send_script(const ViewHandle& view, const std::string& script);

// Runs `task` on the main thread's loop; callable from any thread.
void run_on_main(std::function<void()> task);
bool on_main_thread();

// Runs `work` on the worker pool, then `done` with its result on the main thread. When the pool
// is full the call is rejected at once.
template <typename Result>
void run_in_background(const ReplyPtr& reply, std::function<Result()> work,
                       std::function<void(Result)> done) {
  const bool queued = worker_pool().submit([work = std::move(work), done = std::move(done)] {
    auto result = std::make_shared<Result>(work());
    run_on_main([done, result] { done(std::move(*result)); });
  });
  if (!queued) reply->reject("the shell is busy; try again");
}

// The argument `name` of a type, or nothing when absent or of another type.
std::optional<std::string> string_arg(const nlohmann::json& args, const char* name);
std::optional<std::int64_t> integer_arg(const nlohmann::json& args, const char* name);

}  // namespace ruvedoro::ops
