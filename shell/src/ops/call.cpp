#include "call.h"

#include <utility>

namespace ruvedoro::ops {

Reply::Reply(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}

Reply::~Reply() {
  if (reply_) reject("the operation ended without an answer");
}

void Reply::resolve(const nlohmann::json& value) {
  if (!reply_) return;
  // The page parses the text back: values travel as JSON, not as engine objects.
  static JSCContext* const context =
      jsc_context_new();  // only makes values; lives with the process
  JSCValue* text = jsc_value_new_string(context, value.dump(-1, ' ', true).c_str());
  webkit_script_message_reply_return_value(reply_, text);
  g_object_unref(text);
  webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
}

void Reply::reject(const std::string& message) {
  if (!reply_) return;
  webkit_script_message_reply_return_error_message(reply_, message.c_str());
  webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
}

ViewHandle::ViewHandle(WebKitWebView* view) { g_weak_ref_init(&ref_, view); }

ViewHandle::ViewHandle(const ViewHandle& other) {
  auto* view = static_cast<GObject*>(g_weak_ref_get(const_cast<GWeakRef*>(&other.ref_)));
  g_weak_ref_init(&ref_, view);
  if (view) g_object_unref(view);
}

ViewHandle& ViewHandle::operator=(const ViewHandle& other) {
  auto* view = static_cast<GObject*>(g_weak_ref_get(const_cast<GWeakRef*>(&other.ref_)));
  g_weak_ref_set(&ref_, view);
  if (view) g_object_unref(view);
  return *this;
}

ViewHandle::~ViewHandle() { g_weak_ref_clear(&ref_); }

std::shared_ptr<WebKitWebView> ViewHandle::lock() const {
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(const_cast<GWeakRef*>(&ref_)));
  if (!view) return nullptr;
  return std::shared_ptr<WebKitWebView>(view, [](WebKitWebView* v) { g_object_unref(v); });
}

std::optional<std::int64_t> channel_id(const nlohmann::json& argument) {
  if (argument.is_number_integer()) return argument.get<std::int64_t>();
  if (argument.is_object() && argument.contains("id") && argument["id"].is_number_integer())
    return argument["id"].get<std::int64_t>();
  return std::nullopt;
}

void send_to_channel(const ViewHandle& handle, std::int64_t channel,
                     const nlohmann::json& message) {
  auto view = handle.lock();
  if (!view) return;
  // JSON with every non-ASCII character escaped is a valid script expression.
  const std::string script = "window.shellBridge && window.shellBridge.__deliver(" +
                             std::to_string(channel) + ", " + message.dump(-1, ' ', true) + ")";
  webkit_web_view_evaluate_javascript(view.get(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void run_on_main(std::function<void()> task) {
  // The idle source owns the task and destroys it after the one run.
  auto boxed = std::make_unique<std::function<void()>>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed.release(),
      [](gpointer data) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
      });
}

std::optional<std::string> string_arg(const nlohmann::json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace ruvedoro::ops
