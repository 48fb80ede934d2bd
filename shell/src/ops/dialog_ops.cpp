// The save dialog and message boxes. Both answer from their response signal, without a nested
// loop.
#include <array>
#include <filesystem>

#include "app/boundary.h"
#include "app/test_hooks.h"
#include "app/windows.h"
#include "chosen_paths.h"
#include "operations.h"

namespace ruvedoro::ops {

namespace {

// Each object becomes one named filter, and its string extensions become patterns, so "png" gives
// "*.png". Entries of any other type are skipped.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& filters) {
  if (!filters.is_array()) return;
  for (const auto& f : filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, string_arg(f, "name").value_or("").c_str());
    if (auto extensions = f.find("extensions"); extensions != f.end() && extensions->is_array())
      for (const auto& ext : *extensions)
        if (ext.is_string())
          gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Answers the call with the chosen path (or null) and lets the page write it once.
void answer_save(const ReplyPtr& reply, const ViewHandle& view, std::optional<std::string> chosen) {
  // A cancel resolves with null rather than rejecting.
  if (!chosen) {
    reply->resolve(nullptr);
    return;
  }
  // The path is allowed only while the view lives, but the page is answered either way.
  if (auto alive = view.lock()) allow_chosen_path(alive.get(), *chosen);
  reply->resolve(*chosen);
}

struct PendingDialog {
  ReplyPtr reply;
  ViewHandle view;
};

// The pending data lives as long as the dialog, and its destroy notify frees it. That drops this
// reference to the reply, so a dialog that is never answered leaves the Reply destructor to reject
// the call.
template <typename Dialog>
void attach_pending(Dialog* dialog, Call& call) {
  auto pending = std::make_unique<PendingDialog>(PendingDialog{call.reply, ViewHandle(call.view)});
  g_object_set_data_full(
      G_OBJECT(dialog), "ruvedoro-pending", pending.release(),
      [](gpointer data) { std::unique_ptr<PendingDialog>(static_cast<PendingDialog*>(data)); });
}

// Assumes attach_pending ran on this dialog; otherwise the data is null.
PendingDialog& pending_of(gpointer dialog) {
  return *static_cast<PendingDialog*>(g_object_get_data(G_OBJECT(dialog), "ruvedoro-pending"));
}

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer) {
  guarded("the save dialog's answer", [&] {
    auto& pending = pending_of(dialog);
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
      // This may be null for a choice without a local file name, and the answer is then null, as
      // for a cancel.
      gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      if (path) chosen = path;
      g_free(path);
    }
    // The page names the file back in JSON text, which cannot carry other bytes.
    if (chosen && !g_utf8_validate(chosen->data(), static_cast<gssize>(chosen->size()), nullptr))
      return pending.reply->reject("the chosen file name is not valid UTF-8");
    answer_save(pending.reply, pending.view, chosen);
  });
  // Drops the reference made at creation, and only after the answer has been given.
  g_object_unref(dialog);
}

void show_save_dialog(Call& call, const nlohmann::json& options) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      nullptr, find_window(call.windowLabel), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // "/home/u/report.txt" opens "/home/u" with "report.txt" filled in. A bare "report.txt" sets
  // only the name.
  const std::filesystem::path suggested = string_arg(options, "defaultPath").value_or("");
  if (suggested.is_absolute() && suggested.has_parent_path())
    gtk_file_chooser_set_current_folder(chooser, suggested.parent_path().c_str());
  if (suggested.has_filename())
    gtk_file_chooser_set_current_name(chooser, suggested.filename().c_str());
  add_filters(chooser, options.value("filters", nlohmann::json()));
  // The data is attached before the signal is connected and the dialog is shown, so the handler
  // always finds it.
  attach_pending(dialog, call);
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void save(Call& call) {
  // A non-object options value is replaced, because value() below throws on anything but an
  // object.
  auto options = call.args.value("options", nlohmann::json::object());
  if (!options.is_object()) options = nlohmann::json::object();
  // A test hook's answer skips the dialog but still goes through answer_save, so the path is
  // allowed as if the user had chosen it.
  if (auto* hooks = test_hooks()) {
    if (auto answer = hooks->save_answer(string_arg(options, "defaultPath").value_or(""))) {
      answer_save(call.reply, ViewHandle(call.view), *answer);
      return;
    }
  }
  show_save_dialog(call, options);
}

void on_message_response(GtkDialog* dialog, gint response, gpointer) {
  guarded("the message box's answer", [&] {
    // OK gives "Ok"; any other response, closing the box included, gives "Cancel".
    pending_of(dialog).reply->resolve(response == GTK_RESPONSE_OK ? "Ok" : "Cancel");
  });
  // Destroying the box releases its pending data along with the reply reference.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void message(Call& call) {
  if (auto* hooks = test_hooks()) {
    if (auto answer = hooks->message_answer()) {
      call.reply->resolve(*answer);
      return;
    }
  }
  const std::string text = string_arg(call.args, "message").value_or("");
  const std::string title = string_arg(call.args, "title").value_or("");
  // An absent argument compares unequal, which gives a single OK button.
  const bool okCancel = string_arg(call.args, "buttons") == "OkCancel";
  GtkWidget* dialog =
      gtk_message_dialog_new(find_window(call.windowLabel), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                             okCancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text.c_str());
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);  // Enter answers "Ok"
  attach_pending(dialog, call);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), nullptr);
  gtk_widget_show(dialog);
}

// Maps each wire name to its handler; dialog_operations hands the table out as a span.
constexpr std::array kOperations = {
    Operation{"plugin:dialog|save", save},
    Operation{"plugin:dialog|message", message},
};

}  // namespace

std::span<const Operation> dialog_operations() { return kOperations; }

}  // namespace ruvedoro::ops
