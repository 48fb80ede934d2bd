/*
 * Runs the setup step. The updater is made again from the factory, initialised with its plugin
 * settings and added, replacing any earlier updater of that name. Then the embedded icon is
 * written to a file used by both the start-up notice and the tray. Failures from registration and
 * from tray creation are rethrown as SetupError, while a missing icon stops the process.
 */
#include "app/setup.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <string>

#include "app/data_dirs.h"
#include "app/startup_notice.h"
#include "tray/tray_icon.h"

namespace ruvedoro {
namespace {

// The notice and the tray take an icon file, so the embedded icon is written to the cache
// folder (atomically: two instances may start at once).
std::string write_icon_file(const AppContext& context) {
  auto dirs = resolve_app_dirs(context.config.identifier);
  // When no XDG or home folder can be named, the system temporary folder plus the identifier is
  // used instead.
  std::string folder = std::holds_alternative<AppDirs>(dirs)
                           ? std::get<AppDirs>(dirs).cache
                           : std::string(g_get_tmp_dir()) + "/" + context.config.identifier;
  g_mkdir_with_parents(folder.c_str(), 0700);
  std::string path = folder + "/icon.png";
  GError* error = nullptr;
  const auto& png = context.default_icon_png;
  // g_file_set_contents writes through a temporary file and a rename, so a second instance never
  // reads half an icon.
  if (!g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(png.data()),
                           static_cast<gssize>(png.size()), &error)) {
    std::string reason = error->message;
    g_error_free(error);
    throw SetupError("cannot write the tray icon: " + reason);
  }
  return path;
}

void register_updater_again(Application& app) {
  auto updater = make_service("updater");
  updater->init(service_settings(app.context.config.plugins, "updater"));
  app.services.add(std::move(updater));
}

}  // namespace

void setup_app(Application& app, AppControl& control) {
  try {
    register_updater_again(app);
  } catch (const std::exception& error) {
    throw SetupError(error.what());
  }
  if (app.context.default_icon_png.empty())
    fatal_stop("the application has no default window icon for the tray");
  const std::string icon = write_icon_file(app.context);
  show_startup_notice(icon);
  try {
    create_tray_icon(app.context.config.identifier, icon, control);
  } catch (const std::runtime_error& error) {
    throw SetupError(error.what());
  }
}

}  // namespace ruvedoro
