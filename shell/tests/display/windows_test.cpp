// Windows, the web-view installer hook and the `app` scheme, on a real display (run under
// xvfb-run) with the small fixture front end.
#include "app/windows.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace ruvedoro::embedded {
const AssetTable& fixture_assets();
}

namespace ruvedoro {
namespace {

// Runs the loop until `done` holds or a minute passes (a loaded machine starts web processes
// slowly); true when it held.
template <typename Predicate>
bool run_until(Predicate done) {
  // A minute allows for slow web processes; the result is read again after the loop, so a late
  // success still counts.
  const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  // The loop sleeps between events (a spinning one starves the web process); a tick wakes it to
  // see the deadline.
  const guint tick = g_timeout_add(
      50, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

// The result is the value converted to text, or nullopt when the finish call returns no value or
// the wait runs out.
std::optional<std::string> evaluate(WebKitWebView* view, const char* script) {
  struct Outcome {
    bool finished = false;
    std::optional<std::string> text;
  } outcome;
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& out = *static_cast<Outcome*>(data);
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                         result, nullptr)) {
          gchar* text = jsc_value_to_string(value);
          out.text = text;
          g_free(text);
          g_object_unref(value);
        }
        // This is set on failure too, so the wait ends at once instead of running to the deadline.
        out.finished = true;
      },
      &outcome);
  run_until([&] { return outcome.finished; });
  return outcome.text;
}

class WindowsTest : public testing::Test {
 protected:
  // The XDG folders are set before init_web_context, so the suite's data and cache paths fall
  // inside a fresh temporary folder; the web context is set up once for all tests.
  static void SetUpTestSuite() {
    gchar* home = g_dir_make_tmp("ruvedoro-display-XXXXXX", nullptr);
    setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::string(home) + "/cache").c_str(), 1);
    g_free(home);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    context_.assets = &embedded::fixture_assets();
    context_.config.identifier = "com.mrpf.ruvedoro.test";
    init_web_context(context_);
  }

  static WindowSpec spec(const char* label, const char* url) {
    WindowSpec s;
    s.label = label;
    s.url = url;
    s.title = label;
    s.width = 640;
    s.height = 480;
    // Undecorated, fixed-size windows keep the pages alike from one run to the next.
    s.decorations = false;
    return s;
  }

  // Loads `url` in a new window and answers the page's text once loading has finished.
  static std::string page_text(const char* label, const char* url) {
    create_window(spec(label, url));
    WebKitWebView* view = find_web_view(label);
    // The page must have finished loading before its body is read, or the text could still be
    // empty.
    run_until([&] { return !webkit_web_view_is_loading(view); });
    auto text = evaluate(view, "document.body ? document.body.textContent.trim() : ''");
    gtk_widget_destroy(GTK_WIDGET(find_window(label)));
    // A marker string makes a failed evaluation show in the mismatch message instead of passing as
    // an empty page.
    return text.value_or("<no result>");
  }

  // Static, so the context outlives every window created in the suite.
  static inline AppContext context_;
};

TEST_F(WindowsTest, InstallerSeesEveryWebViewWithItsLabelBeforeItLoads) {
  struct Seen {
    std::string label;
    bool had_uri;
  };
  std::vector<Seen> seen;
  // The hook records the label and whether the view already had a URI when it was handed over.
  set_web_view_installer([&](WebKitWebView* view, const std::string& label) {
    seen.push_back({label, webkit_web_view_get_uri(view) != nullptr});
  });
  GtkWindow* main = create_window(spec("main", "index.html"));
  GtkWindow* extra = create_window(spec("webWin", "static/print/"));
  // Clearing the hook keeps it from firing in later tests, where the captured vector no longer
  // exists.
  set_web_view_installer(nullptr);

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].label, "main");
  EXPECT_EQ(seen[1].label, "webWin");
  // No URI on either view means the hook ran before any load began.
  EXPECT_FALSE(seen[0].had_uri || seen[1].had_uri);
  EXPECT_EQ(find_window("main"), main);
  EXPECT_EQ(window_label(extra), "webWin");
  EXPECT_EQ(window_labels(), (std::vector<std::string>{"main", "webWin"}));
  EXPECT_STREQ(webkit_web_view_get_uri(find_web_view("webWin")), "app://localhost/static/print/");
  gtk_widget_destroy(GTK_WIDGET(extra));
  // Destroying a window drops its label from the lookup.
  EXPECT_EQ(find_window("webWin"), nullptr);
  gtk_widget_destroy(GTK_WIDGET(main));
}

// Paths with and without a trailing slash both reach the print page, and an unknown path yields
// the same text as index.html.
TEST_F(WindowsTest, AppSchemeServesTheEmbeddedFiles) {
  EXPECT_EQ(page_text("a", "index.html"), "host page");
  EXPECT_EQ(page_text("b", "static/print"), "print preview");
  EXPECT_EQ(page_text("c", "sales/orders/none"), "host page");
}

TEST_F(WindowsTest, PageRunsModuleScriptsFromItsOwnOrigin) {
  create_window(spec("main", "index.html"));
  WebKitWebView* view = find_web_view("main");
  run_until([&] { return !webkit_web_view_is_loading(view); });
  // The trailing 0 gives evaluation a plain result instead of the pending promise; the import
  // settles later and stores either the module's export or the error text in window.answer.
  evaluate(view,
           "import('./static/js/app-Bq9Xz1Lk.js').then(m => window.answer = m.answer, "
           "e => window.answer = String(e)); 0");
  std::optional<std::string> answer;
  // Polls until the import has settled, because evaluate returns before the promise does.
  run_until([&] {
    answer = evaluate(view, "String(window.answer)");
    return answer != "undefined";
  });
  EXPECT_EQ(answer, "42");
  // The page runs on the custom app origin, and the browser counts that origin as a secure
  // context.
  EXPECT_EQ(evaluate(view, "location.origin"), "app://localhost");
  EXPECT_EQ(evaluate(view, "String(window.isSecureContext)"), "true");
  gtk_widget_destroy(GTK_WIDGET(find_window("main")));
}

TEST_F(WindowsTest, ClosingTheLastWindowEndsTheLoop) {
  GtkWindow* window = create_window(spec("main", "index.html"));
  // The idle callback runs only once gtk_main is running, so the last window closes from inside
  // the loop.
  g_idle_add(
      [](gpointer w) {
        gtk_widget_destroy(GTK_WIDGET(w));
        return G_SOURCE_REMOVE;
      },
      window);
  // If gtk_main has not returned after ten seconds, the process aborts, so a hang becomes a
  // failure.
  guint guard = g_timeout_add_seconds(
      10, [](gpointer) { return std::abort(), G_SOURCE_REMOVE; }, nullptr);
  gtk_main();  // returns only because the last window went away
  g_source_remove(guard);
  EXPECT_TRUE(window_labels().empty());
}

TEST(PageUrl, RelativeUrlsArePagesOfTheEmbeddedFiles) {
  EXPECT_EQ(page_url("index.html"), "app://localhost/index.html");
  EXPECT_EQ(page_url("/static/print/"), "app://localhost/static/print/");
  EXPECT_EQ(page_url("https://example.com/a"), "https://example.com/a");
  EXPECT_EQ(page_url("blob:app://localhost/1234"), "blob:app://localhost/1234");
}

}  // namespace
}  // namespace ruvedoro
