#include <errno.h>
#include <gio/gio.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>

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
  GError* raw_error = nullptr;
  // No auto-start: a desktop that is not running is not to be started here.
  variant_ptr reply(g_dbus_connection_call_sync(
      bus.get(), plasma_bus_name, plasma_object, plasma_interface,
      "evaluateScript", g_variant_new("(s)", script.c_str()),
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, desktop_ms_left(),
      nullptr, &raw_error));
  if (!reply) {
    error_ptr error(raw_error);
    why = plasma_reason(error.get());
    // Not running is no refusal of Plasma's.
    return is_not_on_bus(error.get()) ? set_result::unreached
                                      : set_result::refused;
  }
  const char* answer = nullptr;
  g_variant_get(reply.get(), "(&s)", &answer);
  unsigned long set = 0;
  unsigned long desktops = 0;
  if (!parse_counts(answer, set, desktops)) {
    why = std::string("the script answered \"") + answer +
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

const desktop_backend kde_desktop{"KDE Plasma", kde_names, set_kde_wallpaper,
                                  nullptr, true, true, true};
