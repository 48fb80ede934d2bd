#include "call.h"

#include <sodium.h>

#include <thread>
#include <utility>

#include "app/boundary.h"
#include "app/json_text.h"

namespace ruvedoro::ops {

namespace {

// The answer is made in the JavaScript context the page's message arrived in: the engine keeps
// that one for a while after each message anyway, where a context of the shell's own would be a
// second engine instance held for the whole run.
Reply::Sink webkit_sink(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto held = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                        webkit_script_message_reply_unref);
  auto values = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(context)),
                                            [](JSCContext* kept) { g_object_unref(kept); });
  return [held, values](bool ok, const std::string& text) {
    if (!ok) {
      webkit_script_message_reply_return_error_message(held.get(), text.c_str());
      return;
    }
    // The page parses the text back: values travel as JSON, not as engine objects.
    JSCValue* value = jsc_value_new_string(values.get(), text.c_str());
    webkit_script_message_reply_return_value(held.get(), value);
    g_object_unref(value);
  };
}

}  // namespace

Reply::Reply(WebKitScriptMessageReply* reply, JSCContext* context)
    : sink_(webkit_sink(reply, context)) {}
Reply::Reply(Sink sink) : sink_(std::move(sink)) {}

Reply::~Reply() {
  if (sink_) answer(false, "the operation ended without an answer");
}

void Reply::resolve(const nlohmann::json& value) { answer(true, json_text(value)); }
// Messages often quote what the page sent, which may be huge or not valid text: the page gets
// a bounded, valid excerpt.
void Reply::reject(const std::string& message) {
  constexpr std::size_t kMaxMessage = 300;
  const std::string_view shown = std::string_view(message).substr(0, kMaxMessage);
  gchar* valid = g_utf8_make_valid(shown.data(), static_cast<gssize>(shown.size()));
  std::string text(valid);
  g_free(valid);
  if (message.size() > kMaxMessage) text += "…";
  answer(false, std::move(text));
}

void Reply::answer(bool ok, std::string text) {
  if (!sink_) return;
  auto sink = std::exchange(sink_, nullptr);
  if (on_main_thread()) {
    guarded("answering a page", [&] { sink(ok, text); });
    return;
  }
  run_on_main([sink = std::move(sink), ok, text = std::move(text)] { sink(ok, text); });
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

void send_script(const ViewHandle& handle, const std::string& script) {
  auto view = handle.lock();
  if (!view) return;
  webkit_web_view_evaluate_javascript(view.get(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void send_to_channel(const ViewHandle& handle, std::int64_t channel,
                     const nlohmann::json& message) {
  // JSON with every non-ASCII character escaped is a valid script expression.
  send_script(handle, "window.shellBridge && window.shellBridge.__deliver(" +
                          std::to_string(channel) + ", " + json_text(message) + ")");
}

std::string encode_channel_bytes(std::int64_t channel, std::span<const std::uint8_t> bytes,
                                 std::uint8_t tail) {
  std::string base64(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(base64.data(), base64.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  base64.resize(base64.size() - 1);  // the terminating NUL
  return "window.shellBridge && window.shellBridge.__deliverBytes(" + std::to_string(channel) +
         ", '" + base64 + "', " + std::to_string(tail) + ")";
}

// Static objects are made by the main thread, before main() runs.
const std::thread::id kMainThread = std::this_thread::get_id();

bool on_main_thread() { return std::this_thread::get_id() == kMainThread; }

void run_on_main(std::function<void()> task) {
  // The idle source owns the task and destroys it after the one run.
  auto boxed = std::make_unique<std::function<void()>>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guarded("a task on the main thread", *static_cast<std::function<void()>*>(data));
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

std::optional<std::int64_t> integer_arg(const nlohmann::json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX) return std::nullopt;
  return it->get<std::int64_t>();
}

}  // namespace ruvedoro::ops
