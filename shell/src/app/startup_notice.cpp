/*
 * Shows the start-up notice through libnotify, initialising the library only once under the notice
 * title. Any failure is printed to standard error and start-up continues.
 */
#include "app/startup_notice.h"

#include <libnotify/notify.h>

#include <cstdio>

namespace ruvedoro {

void show_startup_notice(const std::string& icon_path) {
  if (!notify_is_initted() && !notify_init(kNoticeTitle)) {
    std::fprintf(stderr, "failed to show the start-up notice: notifications are unavailable\n");
    return;
  }
  NotifyNotification* notice =
      notify_notification_new(kNoticeTitle, kNoticeBody, icon_path.c_str());
  notify_notification_set_hint_string(notice, "image-path", icon_path.c_str());  // the large icon
  GError* error = nullptr;
  if (!notify_notification_show(notice, &error)) {
    std::fprintf(stderr, "failed to show the start-up notice: %s\n", error ? error->message : "");
    if (error) g_error_free(error);
  }
  // The local reference is dropped whether or not the notice was shown.
  g_object_unref(notice);
}

}  // namespace ruvedoro
