#include "linux/session_bus.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace {

// DBUS_SESSION_BUS_ADDRESS when the session gives no bus: a transport no
// library knows fails at once, where unset GIO would run dbus-launch.
constexpr char no_bus_address[] = "disabled:";

// The lines for a run started where the desktop session is not: under sudo,
// or by the systemd user manager (which sets MANAGERPID for what it starts)
// before the session handed it its variables.
constexpr char under_sudo[] =
    "folderwall runs under sudo, away from your desktop session: run "
    "folderwall as yourself, without sudo";
constexpr char under_user_manager[] =
    "the systemd user manager that started folderwall does not have the "
    "desktop session's variables: run "
    "'dbus-update-activation-environment --systemd --all' in the session, "
    "once at login";

// The address once looked up; settled by the first session_bus_address or
// by settle_session_bus.
bool looked_up = false;
std::optional<std::string> found_address;
// A back end wanted the bus and the session gives none.
bool missing = false;

// The entries of a ';'-separated address list but those of the autolaunch:
// transport, which would start a bus.
std::string without_autolaunch(std::string_view list) {
  std::string kept;
  for (;;) {
    const size_t end = list.find(';');
    const std::string_view entry = list.substr(0, end);
    if (!entry.empty() && entry.substr(0, entry.find(':')) != "autolaunch") {
      if (!kept.empty()) kept += ';';
      kept.append(entry);
    }
    if (end == std::string_view::npos) return kept;
    list.remove_prefix(end + 1);
  }
}

// The runtime folder's socket as GIO takes it: only this user's own.
std::optional<std::string> runtime_dir_bus() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info;
  if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
      info.st_uid != geteuid()) {
    return std::nullopt;
  }
  return "unix:path=" + dbus_address_value(socket);
}

std::optional<std::string> look_up_address() {
  const char* given = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (given != nullptr && *given != '\0') {
    std::string address = without_autolaunch(given);
    if (address.empty()) return std::nullopt;
    return address;
  }
  return runtime_dir_bus();
}

bool is_set(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::string> session_bus_address() {
  if (!looked_up) {
    found_address = look_up_address();
    looked_up = true;
  }
  return found_address;
}

void settle_session_bus() {
  const std::optional<std::string> address = session_bus_address();
  setenv("DBUS_SESSION_BUS_ADDRESS",
         address ? address->c_str() : no_bus_address, 1);
}

std::string started_outside_session() {
  if (is_set("SUDO_USER")) return under_sudo;
  // Before the session hands the user manager its variables, a service has
  // none of them.
  if (is_set("MANAGERPID") && !is_set("XDG_CURRENT_DESKTOP") &&
      !is_set("DESKTOP_SESSION") && !is_set("DISPLAY") &&
      !is_set("WAYLAND_DISPLAY")) {
    return under_user_manager;
  }
  return "";
}

std::string no_session_bus_reason() {
  if (is_set("SUDO_USER")) return under_sudo;
  // A service without the bus lacks at least that of the session's
  // variables, whatever others it was given.
  if (is_set("MANAGERPID")) return under_user_manager;
  return "cannot reach the desktop session's bus: run folderwall inside your "
         "desktop session";
}

void note_session_bus_missing() { missing = true; }

bool session_bus_missing() { return missing; }

std::string dbus_address_value(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : value) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
        (c >= 'a' && c <= 'z') ||
        (c != '\0' && strchr("-_/\\.", c) != nullptr)) {
      escaped += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      escaped += hex[byte >> 4];
      escaped += hex[byte & 0xf];
    }
  }
  return escaped;
}
