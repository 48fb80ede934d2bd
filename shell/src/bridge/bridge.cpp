#include "bridge.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/boundary.h"
#include "app/windows.h"
#include "authority.h"
#include "install.h"
#include "operations.h"
#include "page_scripts.h"

namespace ruvedoro::bridge {

namespace {

constexpr const char* kHandlerName = "shellBridge";

struct BridgeState {
  WebKitWebView* view;
  std::string label;  // the label the view was made with
  std::string nonce;  // known only to the injected bridge script
  // The address of the document now shown. The view's "uri" already names the next page while
  // it is still loading, when the old page can still send messages: those are judged by the
  // page that sent them.
  std::string committedUri;
};

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  guarded("a page load", [&] {
    const char* uri = webkit_web_view_get_uri(view);
    static_cast<BridgeState*>(data)->committedUri = uri ? uri : "";
  });
}

// The label of the window the view sits in now, else the one it was made with.
std::string window_label_of(const BridgeState& state) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(state.view));
  if (GTK_IS_WINDOW(toplevel)) {
    std::string label = window_label(GTK_WINDOW(toplevel));
    if (!label.empty()) return label;
  }
  return state.label;
}

// What a page may send in one message: the largest file a page writes travels inside it.
constexpr std::size_t kMaxMessageBytes = 256u << 20;
constexpr int kMaxDepth = 64;

struct TooDeep {};

// The message as JSON, or nothing when it is not a JSON object within the limits.
nlohmann::json parse_message(JSCValue* value) {
  if (!jsc_value_is_string(value)) return nlohmann::json();
  gchar* text = jsc_value_to_string(value);
  const std::unique_ptr<gchar, decltype(&g_free)> owned(text, g_free);
  const std::string_view view = text ? std::string_view(text) : std::string_view();
  if (view.size() > kMaxMessageBytes) return nlohmann::json();
  try {
    // Nesting is refused while parsing: deeper values would cost stack further on.
    auto message = nlohmann::json::parse(
        view,
        [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
          if (depth > kMaxDepth) throw TooDeep{};
          return true;
        },
        false);
    return message.is_object() ? message : nlohmann::json();
  } catch (const TooDeep&) {
    return nlohmann::json();
  }
}

// Frames without the injected script (and so without the nonce) are not the page.
bool well_formed(const nlohmann::json& message, const std::string& nonce) {
  auto field = [&](const char* name) {
    auto it = message.find(name);
    return it == message.end() ? nullptr : &*it;
  };
  const auto* sent = field("nonce");
  const auto* cmd = field("cmd");
  const auto* args = field("args");
  return sent && sent->is_string() && sent->get_ref<const std::string&>() == nonce && cmd &&
         cmd->is_string() && (!args || args->is_object() || args->is_null());
}

void handle_message(const BridgeState& state, JSCValue* value, const ops::ReplyPtr& answer) {
  nlohmann::json message = parse_message(value);
  if (!message.is_object() || !well_formed(message, state.nonce)) {
    answer->reject("malformed bridge message");
    return;
  }
  Application& app = current_application();
  ops::Call call;
  call.wireName = message["cmd"].get<std::string>();
  if (auto args = message.find("args"); args != message.end() && args->is_object())
    call.args = std::move(*args);
  else
    call.args = nlohmann::json::object();
  call.windowLabel = window_label_of(state);
  call.view = state.view;
  call.reply = answer;
  call.decision = app.context.authority->check(
      call.wireName, {call.windowLabel, call.windowLabel, state.committedUri});
  if (!call.decision.allowed) {
    answer->reject(call.decision.reason);
    return;
  }
  ops::dispatch(call, app.services);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  guarded("a message from a page", [&] {
    auto answer = std::make_shared<ops::Reply>(reply, jsc_value_get_context(value));
    guarded(
        "a message from a page",
        [&] { handle_message(*static_cast<BridgeState*>(data), value, answer); },
        [&] { answer->reject("the shell could not handle this message"); });
  });
  return TRUE;
}

std::string make_nonce() {
  gchar* uuid = g_uuid_string_random();
  std::string nonce(uuid);
  g_free(uuid);
  return nonce;
}

}  // namespace

void install_bridge(WebKitWebView* view, const std::string& label) {
  (void)updater::program_path();  // fixed now, before an update can replace the file
  auto state = std::make_unique<BridgeState>(BridgeState{view, label, make_nonce(), {}});
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  for (const auto& source : page_scripts(label, state->nonce)) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state.get());
  g_signal_connect(manager, "script-message-with-reply-received::shellBridge",
                   G_CALLBACK(on_message), state.get());
  // The state lives as long as the view.
  g_object_set_data_full(G_OBJECT(view), "ruvedoro-bridge", state.release(), [](gpointer data) {
    std::unique_ptr<BridgeState>(static_cast<BridgeState*>(data));
  });
  ops::attach_to_web_view(view);
}

}  // namespace ruvedoro::bridge
