#include "linux/notify.h"

#include <gio/gio.h>
#include <unistd.h>

#include <optional>

#include "common/exit_status.h"
#include "common/run.h"
#include "linux/report.h"
#include "linux/session_bus.h"
#include "linux/support/deadline.h"
#include "linux/support/glib_ptr.h"

namespace {

constexpr char notify_summary[] = "Wallpaper not changed";
constexpr char changed_summary[] =
    "Wallpaper changed, but its place in the folder is not kept";
constexpr char notify_icon[] = "preferences-desktop-wallpaper";
// Long enough for a daemon that is there, short enough for one that hangs:
// bounds the whole notification, connecting included.
constexpr int notify_timeout_ms = 1000;
// Lines a body holds at most: the first ones, a count of the rest and the
// last one, which says how the run ended.
constexpr size_t max_body_lines = 8;

bool notifying = false;
bool even_when_changed = false;

std::string markup_escaped(const std::string& text) {
  gchar_ptr escaped(g_markup_escape_text(text.c_str(), text.size()));
  return escaped.get();
}

// Org.freedesktop.Notifications.Notify on a connection of its own, so that
// the back ends' shared one is left as it was.
void send_notification(const char* summary, const std::string& body) {
  const std::optional<std::string> address = session_bus_address();
  if (!address) return;
  gobject_ptr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(
          G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
  if (!bus) return;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string("folderwall"));
  // Normal urgency: critical ones never time out.
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  // A default action makes a click only dismiss it: without one, GNOME
  // Shell launches the desktop entry named above, in its own folder.
  const char* const actions[] = {"default", "", nullptr};
  variant_ptr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.Notifications",
      "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify",
      g_variant_new("(susss^asa{sv}i)", "folderwall", 0u, notify_icon, summary,
                    body.c_str(), actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, notify_timeout_ms, nullptr,
      nullptr));
}

}  // namespace

void notify_when_unchanged() {
  notifying = true;
  keep_reported_lines();
}

void notify_even_when_changed() { even_when_changed = true; }

void notify_if_unchanged(int status, const char* folder) {
  const bool changed = status == status_ok && !found_no_picture();
  if (!notifying || (changed && !even_when_changed)) return;
  std::string where;
  if (folder != nullptr) {
    where = folder;
  } else if (const std::optional<std::string> dir = read_working_dir()) {
    where = *dir;
  } else {
    where = ".";
  }
  // Its own second, connecting included: a bus that takes the connection
  // and never answers must not hold the run.
  finish_within(std::chrono::milliseconds(notify_timeout_ms),
                [summary = changed ? changed_summary : notify_summary,
                 body = notification_body(reported_lines(), where)] {
                  send_notification(summary, body);
                });
}

void end_run_unchanged(const std::string& reason) {
  report_unchanged(printable(reason));
  notify_if_unchanged(status_all_refused);
  _exit(status_all_refused);
}

std::string notification_body(const std::vector<std::string>& reasons,
                              const std::string& folder) {
  const size_t n = reasons.size();
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    if (n > max_body_lines && i == max_body_lines - 2) {
      text += "(and " + std::to_string(n - (max_body_lines - 1)) + " more)\n";
      i = n - 1;
    }
    std::string line = reasons[i];
    if (!line.empty()) line[0] = g_ascii_toupper(line[0]);
    text += line + "\n";
  }
  text += "Folder: " + printable(folder);
  return markup_escaped(text);
}
