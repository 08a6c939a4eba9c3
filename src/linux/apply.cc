#include "linux/apply.h"

#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "common/exit_status.h"
#include "common/run.h"
#include "linux/desktop.h"
#include "linux/monitor_group.h"
#include "linux/picture_check.h"
#include "linux/picture_order.h"
#include "linux/report.h"
#include "linux/session_bus.h"
#include "linux/support/deadline.h"
#include "linux/support/utf8.h"

namespace {

// Whose decoder judges the pictures this desktop is given.
picture_decoder decoder_of(const desktop_backend& desktop) {
  return desktop.draws_with_qt ? picture_decoder::qt
                               : picture_decoder::gdk_pixbuf;
}

// A variable set to nothing prints as NAME= and so stays distinct from an unset one.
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
  return session_bus_address() && session_bus_reachable();
}

// Asks the desktop by call, inside a desktop_wait: false, with the line
// said, where the session rather than the desktop decided (no bus, no
// answer in time), whatever the back end made of it; else its result.
bool ask_desktop(const desktop_backend* desktop,
                 const std::function<set_result()>& call, set_result& result) {
  if (desktop->reached_over_session_bus && !session_bus_address()) {
    report(no_session_bus_reason());
    return false;
  }
  result = call();
  // A back end that wanted the bus found none (bare X11's handover too).
  if (result != set_result::set && session_bus_missing()) {
    report(no_session_bus_reason());
    return false;
  }
  // A call that ran out of the deadline is no answer.
  if (result != set_result::set && desktop_timed_out()) {
    report_unchanged(desktop_timeout_reason(desktop->name));
    return false;
  }
  if (result == set_result::refused && desktop->reached_over_session_bus &&
      !reaches_session_bus()) {
    report(no_session_bus_reason());
    return false;
  }
  return true;
}

// Desktops store paths as UTF-8 text: false, with the line said, for a
// folder whose path is not.
bool is_storable_folder(const desktop_backend& desktop,
                        const std::string& current_dir) {
  if (is_valid_utf8(current_dir)) return true;
  report("the folder's path is not valid UTF-8, which " +
         std::string(desktop.name) +
         " cannot store: " + printable(current_dir));
  return false;
}

// The path of name in current_dir.
std::string path_in(const std::string& current_dir, std::string_view name) {
  std::string path;
  path.reserve(current_dir.size() + 1 + name.size());
  path.append(current_dir).append(1, path_separator).append(name);
  return path;
}

// Says what the desktop's result was where it ends the run: its status,
// or nullopt for a picture skipped.
std::optional<int> end_of_run(const desktop_backend* desktop, set_result result,
                              const std::string& why) {
  switch (result) {
    case set_result::set:
      return status_ok;
    case set_result::refused:
      report(std::string(desktop->name) +
             " refused the wallpaper: " + printable(why));
      return status_all_refused;
    case set_result::unreached:
      report_unchanged(printable(why));
      return status_all_refused;
    case set_result::skipped:
      break;
  }
  return std::nullopt;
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
  if (!is_storable_folder(*desktop, current_dir)) return status_all_refused;
  std::string why;
  for (auto img = image_files.begin(); img != image_files.end(); ++img) {
    const std::string img_path = path_in(current_dir, *img);
    if (!is_valid_utf8(*img)) {
      why = "its name is not valid UTF-8";
    } else if (is_showable_picture(img_path, why, decoder_of(*desktop))) {
      set_result result = set_result::skipped;
      {
        const desktop_wait waiting(desktop->name);
        if (desktop->cannot_take == nullptr ||
            !desktop->cannot_take(img_path, why)) {
          if (!ask_desktop(
                  desktop,
                  [&] { return desktop->set_wallpaper(img_path, why); },
                  result)) {
            return status_all_refused;
          }
        }
      }
      if (result == set_result::set && chosen != nullptr) chosen->assign(*img);
      if (const std::optional<int> status = end_of_run(desktop, result, why)) {
        return *status;
      }
    }
    report("skipped " + printable(*img) + ": " + why);
  }
  report_unchanged("no picture in this folder could be set");
  return status_all_refused;
}

// The monitors' group: listed once, chosen, checked picture by picture as
// the walk meets them, and handed over in one change; a picture the desktop
// finds unusable is passed over and the group chosen again without it.
int apply_per_monitor(const std::string& current_dir,
                      const std::vector<std::string>& sorted,
                      group_request request, const monitor_pictures& before,
                      monitor_pictures* after, const left_out_files& left_out) {
  if (sorted.empty()) {
    report_no_picture(left_out.names, left_out.more);
    return status_ok;
  }
  const desktop_backend* desktop = session_desktop();
  if (!is_storable_folder(*desktop, current_dir)) return status_all_refused;
  std::string why;
  std::vector<desktop_monitor> monitors;
  set_result listed = set_result::set;
  {
    const desktop_wait waiting(desktop->name);
    if (!ask_desktop(
            desktop, [&] { return desktop->list_monitors(monitors, why); },
            listed)) {
      return status_all_refused;
    }
  }
  if (listed != set_result::set) {
    end_of_run(desktop,
               listed == set_result::skipped ? set_result::unreached : listed,
               why);
    return status_all_refused;
  }
  sort_monitors_in_layout_order(monitors);
  if (monitors.empty()) {
    report_unchanged(std::string(desktop->name) + " has no monitor on");
    return status_all_refused;
  }
  request.monitors = monitors.size();
  // What each monitor showed: the record's, else the place everywhere.
  request.shown.assign(monitors.size(), before.empty() ? request.place : "");
  for (size_t m = 0; m < monitors.size(); ++m) {
    for (const auto& [name, picture] : before) {
      if (name == monitors[m].name) request.shown[m] = picture;
    }
  }
  enum class known : char { unknown, usable, unusable };
  std::vector<known> checked(sorted.size(), known::unknown);
  const auto usable = [&](size_t i) {
    if (checked[i] == known::unknown) {
      const std::string path = path_in(current_dir, sorted[i]);
      std::string skip_why;
      bool ok;
      if (!is_valid_utf8(sorted[i])) {
        skip_why = "its name is not valid UTF-8";
        ok = false;
      } else {
        ok = is_showable_picture(path, skip_why, decoder_of(*desktop));
        if (ok && desktop->cannot_take != nullptr) {
          const desktop_wait waiting(desktop->name);
          ok = !desktop->cannot_take(path, skip_why);
        }
      }
      if (!ok) report("skipped " + printable(sorted[i]) + ": " + skip_why);
      checked[i] = ok ? known::usable : known::unusable;
    }
    return checked[i] == known::usable;
  };
  for (;;) {
    const std::vector<size_t> group = choose_group(sorted, request, usable);
    if (group.empty()) break;
    std::vector<std::string> paths;
    for (size_t i : group) paths.push_back(path_in(current_dir, sorted[i]));
    size_t failed = 0;
    set_result result = set_result::skipped;
    {
      const desktop_wait waiting(desktop->name);
      if (!ask_desktop(
              desktop,
              [&] {
                return desktop->set_per_monitor(monitors, paths, failed, why);
              },
              result)) {
        return status_all_refused;
      }
    }
    if (const std::optional<int> status = end_of_run(desktop, result, why)) {
      if (*status == status_ok && after != nullptr) {
        after->clear();
        for (size_t m = 0; m < monitors.size(); ++m)
          after->emplace_back(monitors[m].name, sorted[group[m]]);
      }
      return *status;
    }
    // A back end naming no picture of the group cannot be helped by another.
    if (failed >= group.size()) {
      report_unchanged(printable(why));
      return status_all_refused;
    }
    report("skipped " + printable(sorted[group[failed]]) + ": " + why);
    checked[group[failed]] = known::unusable;
  }
  report_unchanged("no picture in this folder could be set");
  return status_all_refused;
}
