#include <strings.h>

#include <string_view>

#include "linux/desktop.h"

namespace {

constexpr desktop_backend gnome{"GNOME", set_gnome_wallpaper, nullptr};
constexpr desktop_backend cinnamon{"Cinnamon", set_cinnamon_wallpaper, nullptr};
constexpr desktop_backend mate{"MATE", set_mate_wallpaper, nullptr};
constexpr desktop_backend xfce{"XFCE", set_xfce_wallpaper, nullptr};
constexpr desktop_backend kde{"KDE Plasma", set_kde_wallpaper, nullptr};
constexpr desktop_backend sway{"sway", set_sway_wallpaper, sway_cannot_take};
constexpr desktop_backend x11{"X11", set_x11_wallpaper, nullptr};

struct desktop_name {
  const char* name;  // as in XDG_CURRENT_DESKTOP or DESKTOP_SESSION
  const desktop_backend* backend;
};

// Compared without case. Window managers that draw no background of their
// own get the root window painted.
constexpr desktop_name desktop_names[] = {
    {"GNOME", &gnome},
    {"ubuntu", &gnome},
    {"Unity", &gnome},
    {"Pantheon", &gnome},
    {"Budgie", &gnome},
    {"budgie-desktop", &gnome},
    {"X-Cinnamon", &cinnamon},
    {"Cinnamon", &cinnamon},
    {"MATE", &mate},
    {"XFCE", &xfce},
    {"xubuntu", &xfce},
    {"KDE", &kde},
    {"plasma", &kde},
    {"plasmawayland", &kde},
    {"sway", &sway},
    {"i3", &x11},
    {"openbox", &x11},
    {"bspwm", &x11},
    {"awesome", &x11},
    {"dwm", &x11},
    {"herbstluftwm", &x11},
    {"fluxbox", &x11},
    {"icewm", &x11},
    {"xmonad", &x11},
    {"fvwm", &x11},
};

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

const desktop_backend* backend_named(std::string_view name) {
  for (const desktop_name& row : desktop_names) {
    if (name.size() == std::char_traits<char>::length(row.name) &&
        strncasecmp(name.data(), row.name, name.size()) == 0) {
      return row.backend;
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

}  // namespace

const desktop_backend* find_desktop(const session_env& env) {
  if (is_set(env.xdg_current_desktop)) {
    if (const desktop_backend* found = first_known(env.xdg_current_desktop))
      return found;
  }
  if (is_set(env.desktop_session)) {
    if (const desktop_backend* found = backend_named(env.desktop_session))
      return found;
  }
  // A desktop we do not know draws its own background over anything we
  // could paint: better to say so than to report a change nobody sees.
  if (is_set(env.xdg_current_desktop)) return nullptr;
  if (is_set(env.swaysock)) return &sway;
  if (is_set(env.display) && !is_set(env.wayland_display)) return &x11;
  return nullptr;
}
