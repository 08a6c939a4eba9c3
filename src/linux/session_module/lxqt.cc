#include <gio/gio.h>

#include <string>
#include <vector>

#include "linux/desktop.h"
#include "linux/desktops/pcmanfm.h"
#include "linux/report.h"
#include "linux/session_module/dbus.h"
#include "linux/session_module/names.h"
#include "linux/support/deadline.h"
#include "linux/support/glib_ptr.h"
#include "linux/support/jpeg_orientation.h"
#include "linux/support/process_args.h"
#include "linux/support/qt_plugins.h"
#include "linux/support/qt_settings.h"

namespace {

// pcmanfm-qt, which draws LXQt's desktop, on the session bus. It has no
// .service file: a desktop that is not running is not started here.
constexpr char pcmanfm_qt_name[] = "org.pcmanfm.PCManFM";
constexpr char pcmanfm_qt_object[] = "/Application";
constexpr char pcmanfm_qt_interface[] = "org.pcmanfm.Application";
// The profile of a pcmanfm-qt started without --profile (LXQt uses "lxqt").
constexpr char default_profile[] = "default";
// The mode passed when the user's is none (a blank desktop) or unknown.
constexpr char fallback_mode[] = "stretch";
// Modes pcmanfm-qt writes in settings.conf that draw the picture.
constexpr const char* picture_modes[] = {"stretch", "fit", "center", "tile",
                                         "zoom"};

// Calls method on pcmanfm-qt's bus name without starting anything; nullptr
// with the reason in why, and failure unreached when pcmanfm-qt is not
// running (refused otherwise).
variant_ptr call(GDBusConnection* bus, const char* object,
                 const char* interface, const char* method, GVariant* args,
                 const GVariantType* reply_type, std::string& why,
                 set_result& failure) {
  GError* raw = nullptr;
  variant_ptr reply(g_dbus_connection_call_sync(
      bus, pcmanfm_qt_name, object, interface, method, args, reply_type,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, desktop_ms_left(), nullptr, &raw));
  if (!reply) {
    error_ptr error(raw);
    const bool absent = is_not_on_bus(error.get());
    why = absent ? "pcmanfm-qt, which draws LXQt's desktop, is not running"
                 : remote_reason(error.get());
    failure = absent ? set_result::unreached : set_result::refused;
  }
  return reply;
}

// pcmanfm-qt's desktopManagerEnabled: a pcmanfm-qt running only as a file
// manager owns the same name and ignores setWallpaper. Set when it draws
// the desktop; unreached when it is not running or does not draw it.
set_result draws_desktop(GDBusConnection* bus, std::string& why) {
  set_result failure = set_result::refused;
  variant_ptr reply =
      call(bus, pcmanfm_qt_object, "org.freedesktop.DBus.Properties", "Get",
           g_variant_new("(ss)", pcmanfm_qt_interface, "desktopManagerEnabled"),
           G_VARIANT_TYPE("(v)"), why, failure);
  if (!reply) return failure;
  variant_ptr value;
  {
    GVariant* inner = nullptr;
    g_variant_get(reply.get(), "(v)", &inner);
    value.reset(inner);
  }
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) {
    why = "pcmanfm-qt's desktopManagerEnabled is not a boolean";
    return set_result::refused;
  }
  if (!g_variant_get_boolean(value.get())) {
    why =
        "pcmanfm-qt runs as a file manager only and is not drawing the "
        "desktop";
    return set_result::unreached;
  }
  return set_result::set;
}

// Where the running pcmanfm-qt keeps its settings: its profile, from its
// command line (--profile=lxqt in an LXQt session), and its config folders,
// from the environment it runs with, which need not be this program's.
struct pcmanfm_qt_settings {
  unsigned long pid = 0;
  std::string profile;
  std::string config_home;               // its XDG_CONFIG_HOME
  std::vector<std::string> config_dirs;  // its XDG_CONFIG_DIRS
};

// Config folders as Qt and GLib take them from an environment: an unset or
// relative XDG_CONFIG_HOME is HOME/.config, an unset XDG_CONFIG_DIRS
// /etc/xdg.
void config_folders(const std::vector<std::string>& env,
                    pcmanfm_qt_settings& settings) {
  const std::string home = environment_value(env, "XDG_CONFIG_HOME");
  settings.config_home = !home.empty() && home.front() == '/'
                             ? home
                             : environment_value(env, "HOME") + "/.config";
  const std::string dirs = environment_value(env, "XDG_CONFIG_DIRS");
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start && dirs[start] == '/') {
      settings.config_dirs.push_back(dirs.substr(start, end - start));
    }
    start = end + 1;
  }
  if (settings.config_dirs.empty())
    settings.config_dirs.emplace_back("/etc/xdg");
}

// Finds the pcmanfm-qt that owns the bus name by its process. When its
// environment cannot be read, this program's own config folders stand in.
bool running_pcmanfm_qt(GDBusConnection* bus, pcmanfm_qt_settings& settings,
                        std::string& why) {
  GError* raw = nullptr;
  variant_ptr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus", "GetConnectionUnixProcessID",
      g_variant_new("(s)", pcmanfm_qt_name), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, desktop_ms_left(), nullptr, &raw));
  if (!reply) {
    error_ptr error(raw);
    why = "cannot find pcmanfm-qt's process: " + remote_reason(error.get());
    return false;
  }
  guint32 pid = 0;
  g_variant_get(reply.get(), "(u)", &pid);
  settings.pid = pid;
  std::vector<std::string> args;
  if (!process_args(pid, args, why)) return false;
  settings.profile = option_value(args, "profile", 'p', default_profile);
  std::vector<std::string> env;
  if (process_environment(pid, env)) {
    config_folders(env, settings);
  } else {
    settings.config_home = g_get_user_config_dir();
    for (const gchar* const* dir = g_get_system_config_dirs(); *dir != nullptr;
         ++dir) {
      settings.config_dirs.emplace_back(*dir);
    }
  }
  return true;
}

bool is_dir(const std::string& path) {
  return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

// The folder of pcmanfm-qt's profile in one config folder.
std::string profile_folder(const std::string& config,
                           const pcmanfm_qt_settings& settings) {
  return config + "/pcmanfm-qt/" + settings.profile;
}

// The mode pcmanfm-qt shows now, looked up as it does: the user's profile
// folder if it exists, else the first in XDG_CONFIG_DIRS that does; the
// fallback when the mode there draws no picture or is missing. Passing it
// back keeps it: pcmanfm-qt 1.4 blanks the desktop on an empty mode, and
// 1.2 never saves a changed one.
std::string current_mode(const pcmanfm_qt_settings& settings) {
  std::string folder = profile_folder(settings.config_home, settings);
  if (!is_dir(folder)) {
    for (const std::string& dir : settings.config_dirs) {
      const std::string system = profile_folder(dir, settings);
      if (is_dir(system)) {
        folder = system;
        break;
      }
    }
  }
  std::string mode;
  std::string unused;
  if (!read_qt_settings_string(folder + "/settings.conf", "Desktop",
                               "WallpaperMode", mode, unused)) {
    return fallback_mode;
  }
  for (const char* known : picture_modes) {
    if (mode == known) return mode;
  }
  return fallback_mode;
}

set_result set_lxqt_wallpaper(const std::string& image_path, std::string& why) {
  connection_ptr bus = connect_session_bus(why);
  if (!bus) return set_result::refused;
  const set_result drawn = draws_desktop(bus.get(), why);
  if (drawn != set_result::set) return drawn;
  pcmanfm_qt_settings running;
  if (!running_pcmanfm_qt(bus.get(), running, why)) return set_result::refused;
  // Without Qt's plugin for it, pcmanfm-qt draws a black desktop.
  if (lacks_qt_image_plugin(running.pid, image_path, "LXQt", why)) {
    return set_result::skipped;
  }
  const std::string mode = current_mode(running);
  // The reply comes once the desktop is redrawn and settings.conf saved.
  set_result failure = set_result::refused;
  if (!call(bus.get(), pcmanfm_qt_object, pcmanfm_qt_interface, "setWallpaper",
            g_variant_new("(ss)", image_path.c_str(), mode.c_str()),
            G_VARIANT_TYPE_UNIT, why, failure)) {
    return failure;
  }
  // It answers () whatever it made of the path, so the saved value is what
  // tells.
  // The settings.conf it saves to: the user's, in its profile folder.
  const std::string settings =
      profile_folder(running.config_home, running) + "/settings.conf";
  std::string stored;
  std::string unreadable;
  if (!read_qt_settings_string(settings, "Desktop", "Wallpaper", stored,
                               unreadable)) {
    why = "pcmanfm-qt did not save the wallpaper: " + unreadable;
    return set_result::refused;
  }
  if (stored != image_path) {
    why = "pcmanfm-qt kept another wallpaper: " + settings + " holds " + stored;
    return set_result::refused;
  }
  // pcmanfm-qt 1.2 and 2.1 draw a photo as stored.
  const std::string side = shown_on_its_side(image_path, "LXQt");
  if (!side.empty()) report(side);
  return set_result::set;
}

}  // namespace

bool pcmanfm_qt_draws_desktop() {
  std::string why;
  connection_ptr bus = connect_session_bus(why);
  return bus && draws_desktop(bus.get(), why) == set_result::set;
}

const desktop_backend lxqt_desktop{"LXQt", lxqt_names, set_lxqt_wallpaper,
                                   nullptr, true, true, true};
