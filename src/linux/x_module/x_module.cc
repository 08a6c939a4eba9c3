#include "linux/x_module/x_module.h"

#include "linux/support/x11.h"

namespace {

constexpr x_module table{
    set_x11_wallpaper,    set_lxde_wallpaper,  lxde_draws_desktop,
    xfce_display_outputs, x11_desktop_program, list_x11_monitors,
    set_x11_per_monitor,
};

}  // namespace

// The module's only exported symbol (the rest are hidden); its type is
// x_module_opener.
extern "C" __attribute__((visibility("default"))) const x_module*
folderwall_open_x_module(end_run_function end_run) {
  set_x_end_run(end_run);
  return &table;
}
