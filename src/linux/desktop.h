#ifndef FOLDERWALL_LINUX_DESKTOP_H_
#define FOLDERWALL_LINUX_DESKTOP_H_

#include <cstddef>
#include <string>
#include <vector>

// What a back end made of the one picture it was handed.
enum class set_result {
  set,        // the desktop holds it
  refused,    // the desktop said no, for the reason in why: the run ends
  unreached,  // the desktop was never asked: it is not running, or a part it
              // needs is missing here (why); the run ends, blaming no desktop
  skipped,    // the picture itself proved unusable (why): the one before it in
              // the folder gets its turn
};

// One monitor of a desktop that can show a picture on each.
struct desktop_monitor {
  std::string name;  // the desktop's own name for it: RandR output/monitor
                     // name, sway output name, xfdesktop's monitor name,
                     // Plasma's screen number as text
  int x = 0, y = 0, width = 0, height = 0;  // its place in the layout
};

// How one desktop takes a wallpaper. The apply pass hands it exactly one
// picture per run, already checked, with a valid UTF-8 path. Each back end
// defines its own in src/linux/desktops/.
struct desktop_backend {
  // The desktop's name in messages ("GNOME refused the wallpaper: ...").
  const char* name;
  // What sessions of this desktop put in XDG_CURRENT_DESKTOP or
  // DESKTOP_SESSION, compared without case; ends with nullptr.
  const char* const* session_names;
  // Makes image_path the wallpaper: set only once the desktop holds it.
  set_result (*set_wallpaper)(const std::string& image_path, std::string& why);
  // Optional: a reason why this desktop cannot be given the path exactly
  // (sway cannot take a newline), so the picture is skipped; nullptr if none.
  bool (*cannot_take)(const std::string& image_path, std::string& why);
  // Whether set_wallpaper reaches the desktop over the session bus, whose
  // connection can then be started while the folder is scanned.
  bool reached_over_session_bus;
  // False where the desktop's own library connects by itself as soon as it
  // is used (dconf's GSettings backend): a thread of ours only slows it.
  bool connect_bus_early = true;
  // Whether the desktop draws with Qt's image plugins (KDE Plasma, LXQt),
  // which set_wallpaper looks for, rather than with GdkPixbuf's loaders.
  bool draws_with_qt = false;
  // Optional: the monitors, in any order (the apply pass puts them in layout
  // order and keeps a mirror once); nullptr where the desktop shows one
  // picture on every monitor.
  set_result (*list_monitors)(std::vector<desktop_monitor>& monitors,
                              std::string& why) = nullptr;
  // With list_monitors: paths[i] on monitors[i], in one change of the desktop.
  // On set_result::skipped, failed is the index of the picture that proved
  // unusable.
  set_result (*set_per_monitor)(const std::vector<desktop_monitor>& monitors,
                                const std::vector<std::string>& paths,
                                size_t& failed, std::string& why) = nullptr;
};

// The back ends, one file each in src/linux/desktops/.
extern const desktop_backend gnome_desktop;
extern const desktop_backend cinnamon_desktop;
extern const desktop_backend mate_desktop;
extern const desktop_backend xfce_desktop;
extern const desktop_backend kde_desktop;
extern const desktop_backend sway_desktop;
// labwc, niri, river and other wlroots compositors with no desktop: swaybg.
extern const desktop_backend wlroots_desktop;
extern const desktop_backend x11_desktop;
extern const desktop_backend lxqt_desktop;
extern const desktop_backend lxde_desktop;
extern const desktop_backend lubuntu_desktop;
extern const desktop_backend raspberry_pi_desktop;

// What the environment says about the session; nullptr where unset.
struct session_env {
  const char* xdg_current_desktop;
  const char* desktop_session;
  const char* swaysock;
  const char* display;
  const char* wayland_display;
};

// Puts monitors in layout order (left edge, then top edge) and keeps a
// mirror (the same rectangle as one before it) once.
void sort_monitors_in_layout_order(std::vector<desktop_monitor>& monitors);

// The back end for the session env describes, or nullptr when none is known.
const desktop_backend* find_desktop(const session_env& env);

// The back end of this process's own session. Tests link a recording one in
// its place, so this lives apart from the table.
const desktop_backend* session_desktop();

#endif  // FOLDERWALL_LINUX_DESKTOP_H_
