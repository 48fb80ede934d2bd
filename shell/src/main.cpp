// ruvedoro: the desktop shell. Builds the application context on the start-up thread, then runs
// the GTK event loop with the main window, the start-up notice and the tray icon.
#include <gtk/gtk.h>
#include <malloc.h>

#include <iostream>

#include "app/app_context.h"
#include "app/application.h"
#include "app/boundary.h"
#include "app/setup.h"
#include "app/test_hooks.h"
#include "app/windows.h"
#include "app/worker_pool.h"
#include "bridge.h"
#include "operations.h"
#include "startup/startup_thread.h"

namespace ruvedoro {
namespace embedded {
const AssetTable& web_assets();
}

#ifdef RUVEDORO_TEST_HOOKS
void install_test_hooks();  // only the smoke tests' executables have it
#endif

namespace {

constexpr int kOwnMappingBytes = 128 * 1024;  // glibc's starting threshold

// False when the icon cannot be loaded: the application then has no default window icon.
bool set_default_icon(const AppContext& context) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (loader &&
      gdk_pixbuf_loader_write(loader, context.default_icon_png.data(),
                              context.default_icon_png.size(), &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    gtk_window_set_default_icon(gdk_pixbuf_loader_get_pixbuf(loader));
    g_object_unref(loader);
    return true;
  }
  std::cerr << "failed to load the default window icon from the application icon resource: "
            << (error ? error->message : "no image") << "\n";
  if (error) g_error_free(error);
  if (loader) g_object_unref(loader);
  return false;
}

struct ReadyStep {
  Application& app;
  GtkAppControl& control;
};

// When the loop is ready: the configured windows first, then the setup step.
gboolean on_ready(gpointer data) {
  auto& step = *static_cast<ReadyStep*>(data);
  const bool ready = guarded("creating the windows", [&] {
    for (const auto& spec : step.app.context.config.windows)
      if (spec.create) create_window(spec);
  });
  if (!ready) fatal_stop("failed to run the application: the windows could not be created");
  try {
    setup_app(step.app, step.control);
  } catch (const std::exception& error) {
    fatal_stop(std::string("Failed to setup app: ") + error.what());
  }
  if (auto* hooks = test_hooks()) hooks->start(step.control);
  return G_SOURCE_REMOVE;
}

}  // namespace

int run_app(int argc, char** argv) {
  // The bridge and the native operations register their web-view installer and service factory
  // here, before any service or window exists.
  set_web_view_installer(bridge::install_bridge);
  set_service_factory(ops::make_added_service);
#ifdef RUVEDORO_TEST_HOOKS
  install_test_hooks();
#endif

  // Files served from the executable are decompressed into buffers of up to a few megabytes that
  // live only until WebKit has read them. A fixed threshold keeps such buffers in mappings of
  // their own, returned when freed; glibc would otherwise raise it and grow the heap for good.
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);

  Application app;
  app.arguments.assign(argv, argv + argc);
  for (auto name : kAddedServices) app.services.add(make_service(name));

  const AssetTable& assets = embedded::web_assets();
  app.context = run_on_startup_thread<AppContext>([&assets] { return build_app_context(assets); });

  // No widget draws with GL (the web views paint on the CPU); without this GDK would load the GL
  // stack at start only to pick GL-capable visuals.
  g_setenv("GDK_GL", "disable", FALSE);
  // Nor does WebKit need a GPU device here: left alone, it opens an EGL display in this process
  // to offer DMA-BUF frames and to find the render device for the web process, and that loads
  // the GL driver with LLVM (about 25 MB) into the shell for nothing. The web process, which
  // must open a display of its own, then opens one without a device.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null/none", FALSE);
  // Forms and tables run well on the engine's interpreter and first compiler; its optimising
  // compilers cost the web process several megabytes of code and compiler memory for loops this
  // page does not have.
  g_setenv("JSC_useDFGJIT", "0", FALSE);
  // Most of the start-up code runs a few times and is done; compiled at the engine's default
  // (500 runs) it left megabytes of machine code behind in the web process. Hot code, a table's
  // rows or a sort, still reaches the first compiler within moments.
  g_setenv("JSC_thresholdForJITAfterWarmUp", "20000", FALSE);
  if (!gtk_init_check(&argc, &argv)) fatal_stop("failed to run the application: no display");
  set_current_application(&app);
  try {
    app.services.init_all(app.context.config.plugins);
  } catch (const std::exception& error) {
    fatal_stop(std::string("failed to run the application: ") + error.what());
  }
  if (!set_default_icon(app.context)) app.context.default_icon_png = {};
  init_web_context(app.context);

  GtkAppControl control(app);
  ReadyStep ready{app, control};
  g_idle_add(on_ready, &ready);
  gtk_main();
  // Running native work is told to stop and joined before anything it uses goes away.
  worker_pool().shutdown();
  set_current_application(nullptr);
  return app.exit_code;
}

}  // namespace ruvedoro

int main(int argc, char** argv) { return ruvedoro::run_app(argc, argv); }
