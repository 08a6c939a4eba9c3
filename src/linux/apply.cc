#include "linux/apply.h"

#include <glib.h>
#include <stdlib.h>

#include <algorithm>

#include "common/exit_status.h"
#include "common/run.h"
#include "linux/desktop.h"
#include "linux/picture_check.h"
#include "linux/picture_order.h"
#include "linux/report.h"
#include "linux/session_bus.h"
#include "linux/support/dbus.h"
#include "linux/support/deadline.h"

namespace {

std::string quoted_env(const char* name) {
  const char* value = getenv(name);
  return std::string(name) + "=" + (value ? printable(value) : "(unset)");
}

bool is_set(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && *value != '\0';
}

// Why no desktop was found: how the run was started when that is why (sudo,
// the systemd user manager), a shell outside any session (ssh, a console),
// else the variables that named no desktop folderwall knows.
std::string no_desktop_reason() {
  const std::string outside = started_outside_session();
  if (!outside.empty()) return outside;
  if (!is_set("XDG_CURRENT_DESKTOP") && !is_set("DESKTOP_SESSION") &&
      !is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY") && !is_set("SWAYSOCK")) {
    return "this shell is not inside a desktop session (no DISPLAY, "
           "WAYLAND_DISPLAY or XDG_CURRENT_DESKTOP, as over ssh): run "
           "folderwall in a terminal of your desktop session";
  }
  return "no supported desktop session found (" +
         quoted_env("XDG_CURRENT_DESKTOP") + ", " +
         quoted_env("DESKTOP_SESSION") + ")";
}

// Whether a desktop asked over the session bus can be reached at all:
// without a bus GIO's own error ("Cannot autolaunch D-Bus", "Could not
// connect") would read as the desktop's refusal. Asked before a change only
// when there is no address (no connecting, which would delay the change),
// and after a refusal by connecting.
bool reaches_session_bus() {
  if (!session_bus_address()) return false;
  std::string ignored;
  return connect_session_bus(ignored) != nullptr;
}

}  // namespace

// The pictures from the last in Windows' order backwards: the first that
// passes is the one Windows would have left, whatever order readdir gave.
int apply_wallpaper(const std::string& current_dir,
                    const std::vector<std::string>& image_files,
                    const left_out_files& left_out) {
  const std::vector<size_t> order = windows_order(image_files);
  std::vector<std::string_view> candidates;
  candidates.reserve(order.size());
  for (auto i = order.rbegin(); i != order.rend(); ++i) {
    candidates.push_back(image_files[*i]);
  }
  return apply_first_showable(current_dir, candidates, left_out, nullptr);
}

// No Linux desktop checks a picture, so the check is made here.
int apply_first_showable(const std::string& current_dir,
                         const std::vector<std::string_view>& image_files,
                         const left_out_files& left_out, std::string* chosen) {
  if (image_files.empty()) {
    report_no_picture(left_out.names, left_out.more);
    return status_ok;
  }
  const desktop_backend* desktop = session_desktop();
  if (desktop == nullptr) {
    report_unchanged(no_desktop_reason());
    return status_no_desktop;
  }
  // Desktops store paths as UTF-8 text.
  if (!g_utf8_validate(current_dir.data(), current_dir.size(), nullptr)) {
    report("the folder's path is not valid UTF-8, which " +
           std::string(desktop->name) +
           " cannot store: " + printable(current_dir));
    return status_all_refused;
  }
  std::string why;
  for (auto img = image_files.begin(); img != image_files.end(); ++img) {
    std::string img_path;
    img_path.reserve(current_dir.size() + 1 + img->size());
    img_path.append(current_dir).append(1, path_separator).append(*img);
    if (!g_utf8_validate(img->data(), img->size(), nullptr)) {
      why = "its name is not valid UTF-8";
    } else if (is_showable_picture(img_path, why,
                                   desktop->draws_with_qt
                                       ? picture_decoder::qt
                                       : picture_decoder::gdk_pixbuf)) {
      set_result result = set_result::skipped;
      {
        const desktop_wait waiting(desktop->name);
        if (desktop->cannot_take == nullptr ||
            !desktop->cannot_take(img_path, why)) {
          if (desktop->reached_over_session_bus && !session_bus_address()) {
            report(no_session_bus_reason());
            return status_all_refused;
          }
          result = desktop->set_wallpaper(img_path, why);
          // A back end that wanted the bus found none (bare X11's handover
          // too): that is the run's end, whatever it made of it.
          if (result != set_result::set && session_bus_missing()) {
            report(no_session_bus_reason());
            return status_all_refused;
          }
          // A call that ran out of the deadline is no answer, whatever the
          // back end made of it.
          if (result != set_result::set && desktop_timed_out()) {
            report_unchanged(desktop_timeout_reason(desktop->name));
            return status_all_refused;
          }
          if (result == set_result::refused &&
              desktop->reached_over_session_bus && !reaches_session_bus()) {
            report(no_session_bus_reason());
            return status_all_refused;
          }
        }
      }
      if (result == set_result::set) {
        if (chosen != nullptr) chosen->assign(*img);
        return status_ok;
      }
      if (result == set_result::refused) {
        report(std::string(desktop->name) +
               " refused the wallpaper: " + printable(why));
        return status_all_refused;
      }
      if (result == set_result::unreached) {
        report_unchanged(printable(why));
        return status_all_refused;
      }
    }
    report("skipped " + printable(*img) + ": " + why);
  }
  report_unchanged("no picture in this folder could be set");
  return status_all_refused;
}
