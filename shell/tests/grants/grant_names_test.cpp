// Every granted operation by name, with the groups of rules it is granted through: "app" (the
// application's own pages, any window), "remote" (https and blob pages, any window), "main"
// (the application's pages in the window main); "@n" attaches operation scope n. A name that
// is missing, extra or granted otherwise fails here.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "authority.h"

namespace ruvedoro::grants {
namespace {

// Each pattern is followed by a blank, so globs *, main and print-win read "* main print-win ".
std::string patterns(const GrantRule& rule) {
  std::string out;
  for (const auto& glob : rule.windows) out += glob.pattern() + " ";
  return out;
}

// Only the globs *, main and print-win, in that order, count as all windows; any other set or
// order leaves the rule named "?".
bool is_all_windows(const GrantRule& rule) { return patterns(rule) == "* main print-win "; }

// The rules of a grant read back as group names.
std::string groups_of(const OperationGrant& grant) {
  std::string out;
  const auto& rules = grant.allowed;
  // An index loop is used because a remote group takes up two rules and skips the second with ++i.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const GrantRule& rule = rules[i];
    std::string name = "?";
    // A local rule for all windows reads app, and a local rule for main alone reads main.
    if (rule.context == Context::Local && is_all_windows(rule)) {
      name = "app";
    } else if (rule.context == Context::Local && patterns(rule) == "main ") {
      name = "main";
    } else if (rule.context == Context::Remote && i + 1 < rules.size() && is_all_windows(rule) &&
               rule.urlPattern->matches("https://any.example/x") &&
               rules[i + 1].context == Context::Remote &&
               rules[i + 1].urlPattern->matches("blob:https://any.example/x")) {
      name = "remote";
      ++i;
    }
    // A scope id is appended, so scope 1 gives app@1; for a remote pair only the first rule's
    // scope is read.
    if (rule.scopeId) name += "@" + std::to_string(*rule.scopeId);
    // Names join with + in rule order; exists reads app+app@1+app@2, which is three local
    // all-window rules, the last two scoped. An unmatched rule leaves "?", which no expected entry
    // has.
    out += (out.empty() ? "" : "+") + name;
  }
  return out;
}

TEST(GrantTable, EveryNameWithItsGroups) {
  struct Service {
    const char* name;
    std::size_t count;
    const char* grants;  // "<operation>=<groups>" separated by blanks
  };
  const Service table[] = {
      {"app", 9,
       "bundle_type=app default_window_icon=app identifier=app name=app "
       "register_listener=app remove_listener=app shell_version=app "
       "supports_multiple_windows=app version=app"},
      {"dialog", 3, "message=app+remote open=app save=app+app"},
      {"event", 4, "emit=app emit_to=app listen=app unlisten=app"},
      {"fs", 17,
       "copy_file=app create=app exists=app+app@1+app@2 ftruncate=app "
       "mkdir=app+app open=app read_dir=app read_file=app read_text_file=app "
       "read_text_file_lines=app read_text_file_lines_next=app+app remove=app "
       "rename=app truncate=app write=app+app write_file=app write_text_file=app"},
      {"http", 5,
       "fetch=app+app+app@3 fetch_cancel=app+app@4 fetch_cancel_body=app+app@7 "
       "fetch_read_body=app+app@6 fetch_send=app+app@5"},
      {"image", 5, "from_bytes=app from_path=app new=app rgba=app size=app"},
      {"menu", 22,
       "append=app create_default=app get=app insert=app is_checked=app "
       "is_enabled=app items=app new=app popup=app prepend=app remove=app "
       "remove_at=app set_accelerator=app set_as_app_menu=app "
       "set_as_help_menu_for_nsapp=app set_as_window_menu=app "
       "set_as_windows_menu_for_nsapp=app set_checked=app set_enabled=app "
       "set_icon=app set_text=app text=app"},
      {"notification", 17,
       "batch=app+main cancel=app+main check_permissions=app+main "
       "create_channel=app+main delete_channel=app+main get_active=app+main "
       "get_pending=app+main is_permission_granted=app+main "
       "list_channels=app+main notify=app+app+main permission_state=app+main "
       "register_action_types=app+main register_listener=app+main "
       "remove_active=app+main remove_listener=app+main "
       "request_permission=app+main show=app+main"},
      {"path", 8,
       "basename=app dirname=app extname=app is_absolute=app join=app "
       "normalize=app resolve=app resolve_directory=app"},
      {"process", 2, "exit=app+app restart=app+app"},
      {"resources", 1, "close=app"},
      {"shell", 3, "execute=app open=app+app stdin_write=app"},
      {"tray", 12,
       "get_by_id=app new=app remove_by_id=app set_icon=app "
       "set_icon_as_template=app set_icon_with_as_template=app set_menu=app "
       "set_show_menu_on_left_click=app set_temp_dir_path=app set_title=app "
       "set_tooltip=app set_visible=app"},
      {"updater", 4,
       "check=app+app+main download=app+app+main "
       "download_and_install=app+app+main install=app+app+main"},
      {"webview", 7,
       "create_webview=app create_webview_window=app get_all_webviews=app+app "
       "internal_toggle_devtools=app+app print=app webview_position=app+app "
       "webview_size=app+app"},
      {"window", 32,
       "activity_name=app+app available_monitors=app+app+app close=app+remote "
       "current_monitor=app+app cursor_position=app+app get_all_windows=app+app "
       "inner_position=app+app inner_size=app+app "
       "internal_toggle_maximize=app+app is_always_on_top=app+app "
       "is_closable=app+app is_decorated=app+app is_enabled=app+app "
       "is_focused=app+app is_fullscreen=app+app is_maximizable=app+app "
       "is_maximized=app+app+app is_minimizable=app+app is_minimized=app+app "
       "is_resizable=app+app is_visible=app+app minimize=app "
       "monitor_from_point=app+app outer_position=app+app outer_size=app+app "
       "primary_monitor=app+app scale_factor=app+app scene_identifier=app+app "
       "start_dragging=app theme=app+app title=app+app toggle_maximize=app"},
  };
  std::map<std::string, std::string> expected;
  std::size_t total = 0;
  for (const auto& service : table) {
    std::istringstream entries(service.grants);
    std::string entry;
    std::size_t count = 0;
    // Entries are split on whitespace and each at its first =: under dialog, message=app+remote
    // becomes key plugin:dialog|message with value app+remote.
    while (entries >> entry) {
      const auto equals = entry.find('=');
      expected["plugin:" + std::string(service.name) + "|" + entry.substr(0, equals)] =
          entry.substr(equals + 1);
      ++count;
    }
    // count includes repeated names, which the map keeps only once, so the count and the map
    // comparison catch different typos.
    EXPECT_EQ(count, service.count) << service.name;
    total += count;
  }
  // 151 is the size of the embedded allowed table checked in the catalogue test.
  EXPECT_EQ(total, 151u);
  std::map<std::string, std::string> actual;
  for (const auto& [wire, grant] : PermissionAuthority::embedded().table().allowed)
    actual[wire] = groups_of(grant);
  // Comparing whole maps reports missing, extra and differently grouped names all at once.
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace ruvedoro::grants
