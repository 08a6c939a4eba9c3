#include <string>

#include "linux/desktop.h"
#include "linux/desktops/module_file.h"
#include "linux/desktops/pcmanfm.h"
#include "linux/run_end.h"
#include "linux/x_module/x_module.h"

// The rows of the back ends that live in the X module: their names and the
// checks of a path they cannot take stay in the program's table, and each set
// loads the module on first use.

namespace {

// The module's file, fixed at build time.
constexpr char module_file[] = FOLDERWALL_X_MODULE_FILE;

// How the module ends a run whose X connection was lost: the server hung
// up, which is no refusal of the desktop's.
[[noreturn]] void end_run_on_lost_x(const char*, const char* why) {
  end_run_unchanged(why);
}

const x_module* open_module(std::string& why) {
  const auto opener = reinterpret_cast<x_module_opener>(
      open_module_symbol(module_file, x_module_symbol, why));
  return opener != nullptr ? opener(end_run_on_lost_x) : nullptr;
}

set_result lxde_set(const std::string& image_path, std::string& why) {
  const x_module* x = load_x_module(why);
  return x != nullptr ? x->set_lxde_wallpaper(image_path, why)
                      : set_result::unreached;
}

// pcmanfm writes the path into its settings unescaped and reads it back with
// GKeyFile's escapes: a newline would break the file at the next start, and
// a backslash would be read as an escape.
bool lxde_skips(const std::string& image_path, std::string& why) {
  if (image_path.find('\n') != std::string::npos) {
    why = "pcmanfm cannot store a path with a newline in it";
    return true;
  }
  if (image_path.find('\\') != std::string::npos) {
    why = "pcmanfm cannot store a path with a backslash in it";
    return true;
  }
  return false;
}

}  // namespace

const x_module* load_x_module(std::string& why) {
  static std::string failure;
  static const x_module* const module = open_module(failure);
  if (module == nullptr) why = failure;
  return module;
}

bool pcmanfm_draws_desktop() {
  std::string not_loaded;
  const x_module* x = load_x_module(not_loaded);
  return x != nullptr && x->pcmanfm_draws_desktop();
}

constexpr const char* lxde_names[] = {"LXDE", nullptr};

const desktop_backend lxde_desktop{"LXDE", lxde_names, lxde_set, lxde_skips,
                                   false};
