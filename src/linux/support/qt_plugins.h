#ifndef FOLDERWALL_LINUX_SUPPORT_QT_PLUGINS_H_
#define FOLDERWALL_LINUX_SUPPORT_QT_PLUGINS_H_

#include <string>

// Whether the Qt desktop process pid lacks the image plugin for the picture
// at path, looked up as it finds plugins (next to its libQt5Core or
// libQt6Core, and in its QT_PLUGIN_PATH): true with why naming the package.
// False when none is needed or that Qt cannot be found: nothing is judged.
bool lacks_qt_image_plugin(unsigned long pid, const std::string& path,
                           const char* desktop, std::string& why);

#endif  // FOLDERWALL_LINUX_SUPPORT_QT_PLUGINS_H_
