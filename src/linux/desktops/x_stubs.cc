#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "linux/desktop.h"
#include "linux/desktops/pcmanfm.h"
#include "linux/run_end.h"
#include "linux/x_module/x_module.h"

// The rows of the back ends that live in the X module: their names and the
// checks of a path they cannot take stay in the program's table, and each set
// loads the module on first use.

namespace {

// The module's file, and where the package installs it, fixed at build time.
constexpr char module_file[] = FOLDERWALL_X_MODULE_FILE;
constexpr char installed_dir[] = FOLDERWALL_X_MODULE_DIR;

// Where a run from the build tree finds it instead (the tests name the tree
// here, absolute; whoever sets the environment can set LD_PRELOAD as well).
// Ignored under secure execution, as LD_PRELOAD is: a set-user-ID copy must
// not load its caller's module with its owner's rights. Never beside the
// program, which may be a copy in a folder of downloads next to a planted
// file, nor the working directory.
constexpr char module_dir_variable[] = "FOLDERWALL_X_MODULE_DIR";

// How the module ends a run whose X connection was lost: the server hung
// up, which is no refusal of the desktop's.
[[noreturn]] void end_run_on_lost_x(const char*, const char* why) {
  end_run_unchanged(why);
}

const x_module* open_module(std::string& why) {
  const char* told = secure_getenv(module_dir_variable);
  // Only an absolute path: a relative one would be the working directory's.
  const std::string path =
      std::string(told != nullptr && *told == '/' ? told : installed_dir) +
      "/" + module_file;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Said as a part of the program, which a reinstall puts back; dlerror's
  // detail only where the file is there (a library it needs may be gone).
  if (handle == nullptr) {
    const std::string detail = dlerror();
    why = access(path.c_str(), F_OK) != 0
              ? "a part of folderwall is missing (" + path + ")"
              : "a part of folderwall cannot be loaded (" + detail + ")";
    why += ": reinstall folderwall";
    return nullptr;
  }
  const auto opener =
      reinterpret_cast<x_module_opener>(dlsym(handle, x_module_symbol));
  if (opener == nullptr) {
    why =
        "a part of folderwall is damaged (" + path + "): reinstall folderwall";
    return nullptr;
  }
  return opener(end_run_on_lost_x);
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
