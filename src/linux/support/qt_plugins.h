#ifndef FOLDERWALL_LINUX_SUPPORT_QT_PLUGINS_H_
#define FOLDERWALL_LINUX_SUPPORT_QT_PLUGINS_H_

#include <string>

// Whether the desktop process pid, which draws with Qt, lacks the image
// plugin for the picture at path: true with why naming the package (WebP
// and TIFF need Qt's image-format plugins, AVIF, HEIC and JPEG XL KDE's).
// Qt's plugin folders are looked up as that process sees them: its Qt
// (libQt5Core or libQt6Core in /proc/PID/maps) has them next to it in
// qt5/ or qt6/plugins, and its QT_PLUGIN_PATH adds more. False when the
// picture needs no plugin, the plugin is there, or that Qt and its folder
// cannot be found (then nothing is judged). desktop names the desktop in
// why.
bool lacks_qt_image_plugin(unsigned long pid, const std::string& path,
                           const char* desktop, std::string& why);

#endif  // FOLDERWALL_LINUX_SUPPORT_QT_PLUGINS_H_
