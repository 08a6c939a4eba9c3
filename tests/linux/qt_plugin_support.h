#ifndef FOLDERWALL_QT_PLUGIN_SUPPORT_H_
#define FOLDERWALL_QT_PLUGIN_SUPPORT_H_

// For the KDE and LXQt tests: Qt's image plugins hidden as if their package
// were not installed, by a copy of Qt's imageformats folder without them
// bound over the real one in a mount namespace of the test's own.

#include <cstdint>
#include <string>
#include <vector>

#include "encoded_picture.h"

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

// The formats Qt reads only through its image-format plugins: a picture in
// each, and the PNG before it that is set when the plugin is hidden. WebP
// and TIFF come with Qt's own plugins, AVIF, HEIC and JPEG XL with KDE's
// (kimageformat), from their encoders.
struct qt_plugin_row {
  const char* format;  // as the skip line names it
  const char* type;    // GdkPixbuf's saver, or the encoder's suffix
  const char* plugin;
  uint32_t rgb;
  uint32_t before_rgb;
  bool from_kde = false;
  encoded_kind kind = encoded_kind::avif;  // the encoder, from_kde only
};
constexpr qt_plugin_row qt_plugin_rows[] = {
    {"WebP", "webp", "libqwebp.so", 0x3070c0, 0xc07030},
    {"TIFF", "tiff", "libqtiff.so", 0x40a060, 0xa04060},
    {"AVIF", "avif", "kimg_avif.so", 0xc03040, 0x40c030, true,
     encoded_kind::avif},
    {"HEIC", "heic", "kimg_heif.so", 0x2040c0, 0xc0a020, true,
     encoded_kind::heic},
    {"JPEG XL", "jxl", "kimg_jxl.so", 0xa0a040, 0x4040a0, true,
     encoded_kind::jxl},
};

// Writes the row's picture at path: with GdkPixbuf's saver, or the encoder.
void make_plugin_picture(const std::string& path, const qt_plugin_row& row);

// The plugin files of qt_plugin_rows.
std::vector<std::string> qt_plugin_files();

// The line for b.TYPE, skipped on desktop because Qt major lacks the row's
// plugin.
std::string plugin_skip_line(const std::string& desktop,
                             const qt_plugin_row& row, int major);

#endif  // FOLDERWALL_QT_PLUGIN_SUPPORT_H_
