// floor_window: the least a GTK3 + WebKitGTK program does to show a page: one window with one
// web view loading a five-line page that draws a blue button like the sign-in form's. The desktop
// benchmark starts it beside the shell, so the shell's start-up and memory read as its own share
// over what the toolkit and the engine cost by themselves.
//
// It makes the engine choices the shell makes for every window (CPU painting, no GL in GDK or in
// this process, no optimising JavaScript compilers, the first compiler only for hot code):
// without them the engine loads the GL stack and the floor would be higher than the shell, hiding
// the shell's own cost.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage = R"(<!doctype html>
<meta charset="utf-8">
<body style="margin:0;background:#fff;font-family:sans-serif">
<div style="height:360px"></div>
<button style="margin-left:480px;width:320px;height:40px;border:0;background:#165dff;color:#fff">登 录</button>
)";

}  // namespace

int main(int argc, char** argv) {
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null/none", FALSE);
  g_setenv("JSC_useDFGJIT", "0", FALSE);
  g_setenv("JSC_thresholdForJITAfterWarmUp", "20000", FALSE);
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  webkit_settings_set_hardware_acceleration_policy(
      webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
