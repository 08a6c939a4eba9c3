#include "linux/desktop.h"

#include <strings.h>

#include <algorithm>
#include <string_view>

namespace {

// Every back end, for matching the session's names. A name belongs to one
// back end only, so the order here decides nothing.
const desktop_backend* const desktops[] = {
    &gnome_desktop, &cinnamon_desktop, &mate_desktop,    &xfce_desktop,
    &kde_desktop,   &sway_desktop,     &x11_desktop,     &lxqt_desktop,
    &lxde_desktop,  &lubuntu_desktop,  &wlroots_desktop,
};

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

const desktop_backend* backend_named(std::string_view name) {
  for (const desktop_backend* desktop : desktops) {
    for (const char* const* known = desktop->session_names; *known != nullptr;
         ++known) {
      if (name.size() == std::char_traits<char>::length(*known) &&
          strncasecmp(name.data(), *known, name.size()) == 0) {
        return desktop;
      }
    }
  }
  return nullptr;
}

// The first known entry of a ':'-separated list.
const desktop_backend* first_known(std::string_view names) {
  for (;;) {
    const size_t colon = names.find(':');
    if (const desktop_backend* found = backend_named(names.substr(0, colon)))
      return found;
    if (colon == std::string_view::npos) return nullptr;
    names.remove_prefix(colon + 1);
  }
}

// Raspberry Pi OS names its session only in DESKTOP_SESSION, leaving
// XDG_CURRENT_DESKTOP its compositor's (labwc:wlroots), so that name is
// looked at first. It is not in the table above: no other name leads there.
bool names_raspberry_pi(const char* session) {
  for (const char* const* known = raspberry_pi_desktop.session_names;
       *known != nullptr; ++known) {
    if (strcasecmp(session, *known) == 0) return true;
  }
  return false;
}

}  // namespace

const desktop_backend* find_desktop(const session_env& env) {
  if (is_set(env.desktop_session) && names_raspberry_pi(env.desktop_session))
    return &raspberry_pi_desktop;

  // swaybg draws on a Wayland compositor only.
  const auto drawable = [&](const desktop_backend* found) {
    return found == &wlroots_desktop && !is_set(env.wayland_display) ? nullptr
                                                                     : found;
  };
  if (is_set(env.xdg_current_desktop)) {
    if (const desktop_backend* found =
            drawable(first_known(env.xdg_current_desktop)))
      return found;
  }
  if (is_set(env.desktop_session)) {
    if (const desktop_backend* found =
            drawable(backend_named(env.desktop_session)))
      return found;
  }
  // A desktop we do not know draws its own background over anything we
  // could paint: better to say so than to report a change nobody sees.
  if (is_set(env.xdg_current_desktop)) return nullptr;
  if (is_set(env.swaysock)) return &sway_desktop;
  if (is_set(env.display) && !is_set(env.wayland_display)) return &x11_desktop;
  return nullptr;
}

void sort_monitors_in_layout_order(std::vector<desktop_monitor>& monitors) {
  const auto before = [](const desktop_monitor& a, const desktop_monitor& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    if (a.width != b.width) return a.width < b.width;
    return a.height < b.height;
  };
  const auto same_place = [](const desktop_monitor& a,
                             const desktop_monitor& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width &&
           a.height == b.height;
  };
  std::stable_sort(monitors.begin(), monitors.end(), before);
  monitors.erase(std::unique(monitors.begin(), monitors.end(), same_place),
                 monitors.end());
}
