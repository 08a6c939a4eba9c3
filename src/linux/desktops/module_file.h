#ifndef FOLDERWALL_LINUX_DESKTOPS_MODULE_FILE_H_
#define FOLDERWALL_LINUX_DESKTOPS_MODULE_FILE_H_

#include <string>

// Opens the program's module file (folderwall-x.so, folderwall-session.so)
// from the folder the package installs it in, or from
// FOLDERWALL_X_MODULE_DIR where the tests name their build tree, and returns
// its symbol; nullptr with the reason (a part of folderwall missing, not
// loadable or damaged: reinstall folderwall) in why.
void* open_module_symbol(const char* file, const char* symbol,
                         std::string& why);

#endif  // FOLDERWALL_LINUX_DESKTOPS_MODULE_FILE_H_
