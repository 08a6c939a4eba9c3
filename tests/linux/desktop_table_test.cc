#include <gtest/gtest.h>

#include "linux/desktop.h"

namespace {

TEST(FindDesktop, FollowsTheSessionsOwnNamesInOrder) {
  struct row {
    const char* what;
    session_env env;
    const char* desktop;  // the back end's name, nullptr for none
  };
  const row rows[] = {
      {"GNOME", {"GNOME", "gnome", nullptr, ":0", "wayland-0"}, "GNOME"},
      {"Ubuntu's list",
       {"ubuntu:GNOME", "ubuntu", nullptr, nullptr, nullptr},
       "GNOME"},
      {"Budgie", {"Budgie:GNOME", nullptr, nullptr, nullptr, nullptr}, "GNOME"},
      {"Pantheon", {"Pantheon", nullptr, nullptr, nullptr, nullptr}, "GNOME"},
      {"Unity",
       {"Unity:Unity7:ubuntu", nullptr, nullptr, nullptr, nullptr},
       "GNOME"},
      {"Cinnamon",
       {"X-Cinnamon", "cinnamon", nullptr, ":0", nullptr},
       "Cinnamon"},
      {"MATE", {"MATE", "mate", nullptr, ":0", nullptr}, "MATE"},
      {"case ignored", {"mate", nullptr, nullptr, nullptr, nullptr}, "MATE"},
      {"first known entry wins",
       {"Foo:KDE:GNOME", nullptr, nullptr, nullptr, nullptr},
       "KDE Plasma"},
      {"XFCE", {"XFCE", "xfce", nullptr, ":0", nullptr}, "XFCE"},
      {"KDE", {"KDE", "plasma", nullptr, ":0", nullptr}, "KDE Plasma"},
      {"session name only",
       {nullptr, "plasmawayland", nullptr, nullptr, nullptr},
       "KDE Plasma"},
      {"sway by name",
       {"sway", nullptr, "/run/s", nullptr, "wayland-1"},
       "sway"},
      {"sway by socket",
       {nullptr, nullptr, "/run/s", nullptr, "wayland-1"},
       "sway"},
      {"i3 by name", {"i3", "i3", nullptr, ":0", nullptr}, "X11"},
      {"openbox session", {nullptr, "openbox", nullptr, ":0", nullptr}, "X11"},
      {"bare X11", {nullptr, nullptr, nullptr, ":0", nullptr}, "X11"},
      {"empty values are unset", {"", "", "", ":1", ""}, "X11"},
      {"unknown session name, bare X11",
       {nullptr, "default", nullptr, ":0", nullptr},
       "X11"},
      {"an unknown desktop draws its own background",
       {"Deepin", "deepin", nullptr, ":0", nullptr},
       nullptr},
      {"LXQt", {"LXQt", "lxqt", nullptr, ":0", nullptr}, "LXQt"},
      {"LXQt on labwc",
       {"LXQt:labwc:wlroots", nullptr, nullptr, nullptr, "wayland-0"},
       "LXQt"},
      {"LXQt behind an unknown entry",
       {"X-Foo:LXQt:kwin_wayland", nullptr, nullptr, nullptr, "wayland-0"},
       "LXQt"},
      {"lxqt session name", {nullptr, "lxqt", nullptr, ":0", nullptr}, "LXQt"},
      {"lxqt-wayland session name",
       {nullptr, "lxqt-wayland", nullptr, nullptr, "wayland-0"},
       "LXQt"},
      {"Lubuntu 18.10 and later",
       {"LXQt", "Lubuntu", nullptr, ":0", nullptr},
       "LXQt"},
      {"LXDE", {"LXDE", "LXDE", nullptr, ":0", nullptr}, "LXDE"},
      {"LXDE by session name",
       {nullptr, "LXDE", nullptr, ":0", nullptr},
       "LXDE"},
      {"Lubuntu 18.04", {"LXDE", "Lubuntu", nullptr, ":0", nullptr}, "LXDE"},
      {"Lubuntu alone: whichever runs",
       {nullptr, "Lubuntu", nullptr, ":0", nullptr},
       "Lubuntu"},
      {"Lubuntu in lower case",
       {nullptr, "lubuntu", nullptr, ":0", nullptr},
       "Lubuntu"},
      // Raspberry Pi OS names itself in DESKTOP_SESSION alone, over its
      // compositor's XDG_CURRENT_DESKTOP.
      {"Raspberry Pi OS on labwc",
       {"labwc:wlroots", "LXDE-pi-labwc", nullptr, ":0", "wayland-0"},
       "Raspberry Pi OS"},
      {"Raspberry Pi OS on X11",
       {"LXDE", "LXDE-pi", nullptr, ":0", nullptr},
       "Raspberry Pi OS"},
      {"Raspberry Pi OS's name only",
       {nullptr, "LXDE-pi", nullptr, ":0", nullptr},
       "Raspberry Pi OS"},
      {"its name is no desktop's in XDG_CURRENT_DESKTOP",
       {"LXDE-pi", nullptr, nullptr, ":0", nullptr},
       nullptr},
      {"some Wayland compositor",
       {nullptr, nullptr, nullptr, ":0", "wl-0"},
       nullptr},
      {"nothing at all",
       {nullptr, nullptr, nullptr, nullptr, nullptr},
       nullptr},
      {"no partial match",
       {"GNOME-Classic-ish", nullptr, nullptr, nullptr, nullptr},
       nullptr},
  };
  for (const row& r : rows) {
    const desktop_backend* found = find_desktop(r.env);
    EXPECT_STREQ(found ? found->name : nullptr, r.desktop) << r.what;
  }
}

}  // namespace
