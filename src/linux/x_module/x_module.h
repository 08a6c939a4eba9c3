#ifndef FOLDERWALL_LINUX_DESKTOPS_X_MODULE_H_
#define FOLDERWALL_LINUX_DESKTOPS_X_MODULE_H_

#include <string>
#include <vector>

#include "linux/desktop.h"

// The back ends that need Xlib or pixman (bare X11, LXDE and XFCE's monitor
// probe) live in a module loaded only for a session that uses one, so that a
// GNOME, Cinnamon, MATE, KDE, LXQt or sway run never pays for loading those
// libraries.

// The program's marks around the module's own work inside a wait on X (the
// picture's decode), which the run's deadline does not bound.
struct own_work_marks {
  void (*begin)();
  void (*end)();
};

// What the module gives the program: each field is the real function behind
// the program's row of the same back end.
struct x_module {
  set_result (*set_x11_wallpaper)(const std::string& image_path,
                                  const own_work_marks& own_work,
                                  std::string& why);
  set_result (*set_lxde_wallpaper)(const std::string& image_path,
                                   std::string& why);
  bool (*pcmanfm_draws_desktop)();
  // The monitors by the names xfdesktop gives them (RandR output names),
  // with their places, and the workspaces (at most 64): what xfdesktop
  // reads its .../last-image properties by.
  bool (*xfce_display_outputs)(std::vector<desktop_monitor>& outputs,
                               unsigned long& workspaces, std::string& why);
  // Whether mapped desktop windows hide the root on bare X11, with the
  // program drawing one: a known program's window of any size (its back
  // end gets the picture instead), else others' covering every monitor.
  bool (*x11_desktop_program)(bool (*known)(const std::string& program),
                              std::string& program);
  // Bare X11's monitors (a mirror once, however large), in no set order,
  // and the root painted with paths[i] on monitors[i] in one paint.
  set_result (*list_x11_monitors)(std::vector<desktop_monitor>& monitors,
                                  std::string& why);
  set_result (*set_x11_per_monitor)(
      const std::vector<desktop_monitor>& monitors,
      const std::vector<std::string>& paths, const own_work_marks& own_work,
      size_t& failed, std::string& why);
};

// How the run ends from inside the module (Xlib's lost connection): the
// program's end of the run, so that --notify still sees it.
using end_run_function = void (*)(const char* desktop, const char* why);

// The one symbol the module exports: takes the program's end of the run and
// returns the module's table.
constexpr char x_module_symbol[] = "folderwall_open_x_module";
using x_module_opener = const x_module* (*)(end_run_function end_run);

// In the program: the module, loaded on first use and kept; nullptr with
// dlerror's reason in why when it cannot be loaded.
const x_module* load_x_module(std::string& why);

// In the module: the functions its table points to, one file each.
set_result set_x11_wallpaper(const std::string& image_path,
                             const own_work_marks& own_work, std::string& why);
bool x11_desktop_program(bool (*known)(const std::string& program),
                         std::string& program);
set_result list_x11_monitors(std::vector<desktop_monitor>& monitors,
                             std::string& why);
set_result set_x11_per_monitor(const std::vector<desktop_monitor>& monitors,
                               const std::vector<std::string>& paths,
                               const own_work_marks& own_work, size_t& failed,
                               std::string& why);
set_result set_lxde_wallpaper(const std::string& image_path, std::string& why);
bool lxde_draws_desktop();
bool xfce_display_outputs(std::vector<desktop_monitor>& outputs,
                          unsigned long& workspaces, std::string& why);

#endif  // FOLDERWALL_LINUX_DESKTOPS_X_MODULE_H_
