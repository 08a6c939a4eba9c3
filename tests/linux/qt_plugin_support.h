#ifndef FOLDERWALL_QT_PLUGIN_SUPPORT_H_
#define FOLDERWALL_QT_PLUGIN_SUPPORT_H_

// For the KDE and LXQt tests: Qt's image plugins hidden as if their package
// were not installed, by a copy of Qt's imageformats folder without them
// bound over the real one in a mount namespace of the test's own.

#include <string>
#include <vector>

// One folder to bind over another: copy (in TMPDIR) over target.
struct plugin_hiding {
  std::string copy;
  std::string target;
};

// For every Qt 5 and Qt 6 imageformats folder installed, a copy holding all
// but the named plugin files (libqwebp.so, ...).
std::vector<plugin_hiding> copies_without(
    const std::vector<std::string>& plugins);

// Binds each copy over its target in this process's mount namespace (which
// must be a private one), or undoes that (lazily: helpers of the desktop
// may still map the copies); false when mount or umount fails.
bool hide_plugins(const std::vector<plugin_hiding>& hidings);
bool unhide_plugins(const std::vector<plugin_hiding>& hidings);

// The package of Qt major's WebP and TIFF plugins, as the skip line names it.
std::string qt_formats_package(int major);

#endif  // FOLDERWALL_QT_PLUGIN_SUPPORT_H_
