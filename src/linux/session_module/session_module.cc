#include "linux/session_module/session_module.h"

#include <gio/gio.h>
#include <string.h>

#include "linux/notify.h"
#include "linux/report.h"
#include "linux/session_bus.h"

namespace {

// GLib's and dconf's own warnings, in the program's one-line form (or held
// for a refusal's reason: see held_warnings).
GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields,
                           gsize n_fields, gpointer) {
  if (!(level &
        (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) {
    return g_log_writer_default(level, fields, n_fields, nullptr);
  }
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize i = 0; i < n_fields; ++i) {
    if (strcmp(fields[i].key, "GLIB_DOMAIN") == 0) {
      domain = static_cast<const char*>(fields[i].value);
    } else if (strcmp(fields[i].key, "MESSAGE") == 0) {
      message = static_cast<const char*>(fields[i].value);
    }
  }
  log_warning(domain, message);
  return G_LOG_WRITER_HANDLED;
}

const desktop_backend* const desktops[] = {
    &gnome_desktop, &cinnamon_desktop, &mate_desktop,    &xfce_desktop,
    &kde_desktop,   &lxqt_desktop,     &lubuntu_desktop, nullptr,
};

constexpr session_module table{desktops, connect_session_bus_early,
                               session_bus_reachable, send_notification};

}  // namespace

// The module's only exported symbol (the rest are hidden); its type is
// session_module_opener.
extern "C" __attribute__((visibility("default"))) const session_module*
folderwall_open_session_module() {
  g_log_set_writer_func(write_log, nullptr, nullptr);
  return &table;
}
