#include <errno.h>
#include <gio/gio.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linux/desktop.h"
#include "linux/session_module/dbus.h"
#include "linux/session_module/kde_script.h"
#include "linux/session_module/names.h"
#include "linux/support/deadline.h"
#include "linux/support/glib_ptr.h"
#include "linux/support/qt_plugins.h"
#include "linux/support/uri.h"

namespace {

// Plasma's scripting entry point on the session bus.
constexpr char plasma_bus_name[] = "org.kde.plasmashell";
constexpr char plasma_object[] = "/PlasmaShell";
constexpr char plasma_interface[] = "org.kde.PlasmaShell";

// Every desktop of every activity gets the image plugin and the picture; the
// script prints how many desktops read the picture back, and how many there
// are. The URI is appended as a literal between the two halves.
constexpr char script_head[] = "var uri = ";
constexpr char script_tail[] =
    ";\n"
    "var ds = desktops();\n"
    "var set = 0;\n"
    "for (var i = 0; i < ds.length; ++i) {\n"
    "  ds[i].wallpaperPlugin = 'org.kde.image';\n"
    "  ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];\n"
    "  ds[i].writeConfig('Image', uri);\n"
    "  if (ds[i].readConfig('Image') == uri) ++set;\n"
    "}\n"
    "print(set + ' ' + ds.length);\n";

// Each desktop's screen and that screen's place, a line each ("S X Y W H");
// a screen with desktops of several activities comes once per desktop.
constexpr char list_script[] =
    "var ds = desktops();\n"
    "var out = '';\n"
    "for (var i = 0; i < ds.length; ++i) {\n"
    "  var s = ds[i].screen;\n"
    "  if (s < 0) continue;\n"
    "  var g = screenGeometry(s);\n"
    "  out += s + ' ' + Math.round(g.x) + ' ' + Math.round(g.y) + ' ' +\n"
    "      Math.round(g.width) + ' ' + Math.round(g.height) + '\\n';\n"
    "}\n"
    "print(ds.length + '\\n' + out);\n";

// With the array uris (a screen's number to its picture's URI) set before
// it, each desktop on one of those screens gets its screen's picture; the
// script prints how many read it back, how many there were, and how many of
// the screens got one.
constexpr char per_screen_tail[] =
    "var ds = desktops();\n"
    "var set = 0, targeted = 0, covered = 0, seen = [];\n"
    "for (var i = 0; i < ds.length; ++i) {\n"
    "  var s = ds[i].screen;\n"
    "  if (s < 0 || uris[s] === undefined) continue;\n"
    "  ++targeted;\n"
    "  ds[i].wallpaperPlugin = 'org.kde.image';\n"
    "  ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];\n"
    "  ds[i].writeConfig('Image', uris[s]);\n"
    "  if (ds[i].readConfig('Image') == uris[s]) {\n"
    "    ++set;\n"
    "    if (!seen[s]) ++covered;\n"
    "    seen[s] = true;\n"
    "  }\n"
    "}\n"
    "print(set + ' ' + targeted + ' ' + covered);\n";

// Characters that stand for themselves in the literal; they cannot end it,
// start an escape or a line, whatever surrounds them.
bool is_literal_safe(gunichar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '/' || c == ':' || c == '.' ||
         c == '-' || c == '_' || c == '~' || c == '%';
}

// One UTF-16 code unit as \uXXXX.
void append_unit(std::string& out, gunichar unit) {
  constexpr char hex[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += hex[(unit >> shift) & 0xF];
}

// Plasma's reason, without GIO's "GDBus.Error:name: " prefix and without the
// script backtrace that follows its first line.
std::string plasma_reason(GError* error) {
  if (is_not_on_bus(error)) {
    return "plasmashell is not running on the session bus";
  }
  std::string reason = remote_reason(error);
  reason.erase(std::min(reason.find('\n'), reason.size()));
  return reason;
}

// One count the script printed, at text; false unless it is digits that fit.
bool parse_count(const char* text, char*& end, unsigned long& count) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  count = strtoul(text, &end, 10);
  return errno != ERANGE;
}

// The two counts the script printed, or false when the answer is not that
// (more desktops set than there are is not an answer either).
bool parse_counts(const char* answer, unsigned long& set,
                  unsigned long& desktops) {
  char* end = nullptr;
  if (!parse_count(answer, end, set) || *end != ' ' ||
      !parse_count(end + 1, end, desktops)) {
    return false;
  }
  while (*end == '\n' || *end == ' ') ++end;
  return *end == '\0' && set <= desktops;
}

// Whether the running plasmashell's Qt lacks the image plugin the picture
// needs: it would show its default picture instead. False when its process
// cannot be found, which the call itself then tells.
bool plasma_lacks_plugin(GDBusConnection* bus, const std::string& image_path,
                         std::string& why) {
  variant_ptr reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus", "GetConnectionUnixProcessID",
      g_variant_new("(s)", plasma_bus_name), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, desktop_ms_left(), nullptr, nullptr));
  if (!reply) return false;
  guint32 pid = 0;
  g_variant_get(reply.get(), "(u)", &pid);
  return lacks_qt_image_plugin(pid, image_path, "KDE Plasma", why);
}

// Runs script in the shell: its printed answer, else nullopt with why and
// the result to give (unreached when the shell is not running).
std::optional<std::string> evaluate_script(GDBusConnection* bus,
                                           const std::string& script,
                                           set_result& failure,
                                           std::string& why) {
  GError* raw_error = nullptr;
  // No auto-start: a desktop that is not running is not to be started here.
  variant_ptr reply(g_dbus_connection_call_sync(
      bus, plasma_bus_name, plasma_object, plasma_interface, "evaluateScript",
      g_variant_new("(s)", script.c_str()), G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, desktop_ms_left(), nullptr, &raw_error));
  if (!reply) {
    error_ptr error(raw_error);
    why = plasma_reason(error.get());
    // Not running is no refusal of Plasma's.
    failure = is_not_on_bus(error.get()) ? set_result::unreached
                                         : set_result::refused;
    return std::nullopt;
  }
  const char* answer = nullptr;
  g_variant_get(reply.get(), "(&s)", &answer);
  return std::string(answer);
}

// An optionally signed count at text; false unless it is digits that fit.
bool parse_number(const char* text, char*& end, long& number) {
  const char* digits = *text == '-' ? text + 1 : text;
  if (*digits < '0' || *digits > '9') return false;
  errno = 0;
  number = strtol(text, &end, 10);
  return errno != ERANGE && number >= INT_MIN && number <= INT_MAX;
}

// The list script's answer: the count of desktops, then a line for each
// desktop's screen.
bool parse_screens(const std::string& answer, unsigned long& desktops,
                   std::vector<desktop_monitor>& monitors) {
  const char* p = answer.c_str();
  char* end = nullptr;
  if (!parse_count(p, end, desktops) || *end != '\n') return false;
  p = end + 1;
  while (*p != '\0' && *p != '\n') {
    long fields[5];
    for (int f = 0; f < 5; ++f) {
      if (!parse_number(p, end, fields[f])) return false;
      if (*end != (f < 4 ? ' ' : '\n')) return false;
      p = end + 1;
    }
    if (fields[0] < 0 || fields[3] <= 0 || fields[4] <= 0) return false;
    // A screen with desktops of several activities is kept once by the
    // sort, as a mirror.
    monitors.push_back({std::to_string(fields[0]), static_cast<int>(fields[1]),
                        static_cast<int>(fields[2]),
                        static_cast<int>(fields[3]),
                        static_cast<int>(fields[4])});
  }
  while (*p == '\n') ++p;
  return *p == '\0';
}

// Plasma's screens that hold a desktop, by number, from the shell itself.
set_result list_kde_monitors(std::vector<desktop_monitor>& monitors,
                             std::string& why) {
  connection_ptr bus = connect_session_bus(why);
  if (!bus) return set_result::refused;
  set_result failure = set_result::refused;
  const std::optional<std::string> answer =
      evaluate_script(bus.get(), list_script, failure, why);
  if (!answer) return failure;
  unsigned long desktops = 0;
  monitors.clear();
  if (!parse_screens(*answer, desktops, monitors)) {
    why = "the script answered \"" + *answer +
          "\" instead of the desktops' screens";
    return set_result::refused;
  }
  if (desktops == 0) {
    why = "Plasma has no desktop to set yet (is it still starting?)";
    return set_result::refused;
  }
  return set_result::set;
}

// paths[i] on the desktops of screen monitors[i], in one script.
set_result set_kde_per_monitor(const std::vector<desktop_monitor>& monitors,
                               const std::vector<std::string>& paths,
                               size_t& failed, std::string& why) {
  failed = paths.size();
  std::string script = "var uris = [];\n";
  for (size_t i = 0; i < monitors.size() && i < paths.size(); ++i) {
    const std::string& screen = monitors[i].name;
    if (screen.empty() || screen.size() > 9 ||
        screen.find_first_not_of("0123456789") != std::string::npos) {
      why = "\"" + screen + "\" is not one of Plasma's screens";
      return set_result::refused;
    }
    std::string uri;
    if (!file_uri(paths[i], uri, why)) return set_result::refused;
    std::string literal;
    if (!to_script_literal(uri, literal)) {
      why = "the picture's address is not valid UTF-8";
      return set_result::refused;
    }
    script += "uris[" + screen + "] = " + literal + ";\n";
  }
  script += per_screen_tail;

  connection_ptr bus = connect_session_bus(why);
  if (!bus) return set_result::refused;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (plasma_lacks_plugin(bus.get(), paths[i], why)) {
      failed = i;
      return set_result::skipped;
    }
  }
  set_result failure = set_result::refused;
  const std::optional<std::string> answer =
      evaluate_script(bus.get(), script, failure, why);
  if (!answer) return failure;
  char* end = nullptr;
  unsigned long set = 0, targeted = 0, covered = 0;
  if (!parse_count(answer->c_str(), end, set) || *end != ' ' ||
      !parse_count(end + 1, end, targeted) || *end != ' ' ||
      !parse_count(end + 1, end, covered) || (*end != '\0' && *end != '\n') ||
      set > targeted) {
    why = "the script answered \"" + *answer +
          "\" instead of a count of desktops";
    return set_result::refused;
  }
  if (set != targeted) {
    why = "Plasma kept the pictures on only " + std::to_string(set) + " of " +
          std::to_string(targeted) + " desktops";
    return set_result::refused;
  }
  if (covered < std::min(monitors.size(), paths.size())) {
    why = "Plasma kept the pictures on only " + std::to_string(covered) +
          " of " + std::to_string(std::min(monitors.size(), paths.size())) +
          " screens";
    return set_result::refused;
  }
  return set_result::set;
}

set_result set_kde_wallpaper(const std::string& image_path, std::string& why) {
  std::string uri;
  if (!file_uri(image_path, uri, why)) return set_result::refused;
  std::string literal;
  if (!to_script_literal(uri, literal)) {
    why = "the picture's address is not valid UTF-8";
    return set_result::refused;
  }
  const std::string script = script_head + literal + script_tail;

  connection_ptr bus = connect_session_bus(why);
  if (!bus) return set_result::refused;
  if (plasma_lacks_plugin(bus.get(), image_path, why)) {
    return set_result::skipped;
  }
  set_result failure = set_result::refused;
  const std::optional<std::string> answer =
      evaluate_script(bus.get(), script, failure, why);
  if (!answer) return failure;
  unsigned long set = 0;
  unsigned long desktops = 0;
  if (!parse_counts(answer->c_str(), set, desktops)) {
    why = "the script answered \"" + *answer +
          "\" instead of a count of desktops";
    return set_result::refused;
  }
  if (desktops == 0) {
    why = "Plasma has no desktop to set yet (is it still starting?)";
    return set_result::refused;
  }
  if (set != desktops) {
    why = "Plasma kept the picture on only " + std::to_string(set) + " of " +
          std::to_string(desktops) + " desktops";
    return set_result::refused;
  }
  return set_result::set;
}

}  // namespace

bool to_script_literal(const std::string& text, std::string& literal) {
  const char* p = text.data();
  const char* end = p + text.size();
  literal = "'";
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2))
      return false;
    if (is_literal_safe(c)) {
      literal += static_cast<char>(c);
    } else if (c < 0x10000) {
      append_unit(literal, c);
    } else {
      append_unit(literal, 0xD800 + ((c - 0x10000) >> 10));
      append_unit(literal, 0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    p = g_utf8_next_char(p);
  }
  literal += "'";
  return true;
}

const desktop_backend kde_desktop{
    "KDE Plasma", kde_names,         set_kde_wallpaper,  nullptr, true, true,
    true,         list_kde_monitors, set_kde_per_monitor};
