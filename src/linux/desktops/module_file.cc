#include "linux/desktops/module_file.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Where the package installs the modules, fixed at build time.
constexpr char installed_dir[] = FOLDERWALL_X_MODULE_DIR;

// Where a run from the build tree finds them instead (the tests name the tree
// here, absolute; whoever sets the environment can set LD_PRELOAD as well).
// Ignored under secure execution, as LD_PRELOAD is: a set-user-ID copy must
// not load its caller's module with its owner's rights. Never beside the
// program, which may be a copy in a folder of downloads next to a planted
// file, nor the working directory.
constexpr char module_dir_variable[] = "FOLDERWALL_X_MODULE_DIR";

}  // namespace

void* open_module_symbol(const char* file, const char* symbol,
                         std::string& why) {
  const char* told = secure_getenv(module_dir_variable);
  // Only an absolute path: a relative one would be the working directory's.
  const std::string path =
      std::string(told != nullptr && *told == '/' ? told : installed_dir) +
      "/" + file;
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
  void* found = dlsym(handle, symbol);
  if (found == nullptr) {
    why =
        "a part of folderwall is damaged (" + path + "): reinstall folderwall";
  }
  return found;
}
