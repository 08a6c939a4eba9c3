/*
 * Hides Qt image plugins from the desktops under test, and supplies the pictures and expected
 * messages that go with them. copies_without must run before hide_plugins, since it reads the real
 * folders, which the binds then cover. Its result is handed to hide_plugins and later to
 * unhide_plugins. The other functions turn rows of qt_plugin_rows into file names, a log line or a
 * picture.
 */
#include "qt_plugin_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "desktop_test_support.h"
#include "picture_support.h"

namespace fs = std::filesystem;

std::vector<plugin_hiding> copies_without(
    const std::vector<std::string>& plugins) {
  std::vector<plugin_hiding> hidings;
  std::error_code error;
  for (const fs::directory_entry& lib : fs::directory_iterator("/usr/lib")) {
    for (const char* qt : {"qt5", "qt6"}) {
      const fs::path target = lib.path() / qt / "plugins" / "imageformats";
      // With an error code, a path that does not exist gives false instead of an exception.
      if (!fs::is_directory(target, error)) continue;
      // TMPDIR must be set. The library folder's name and the Qt version keep the copies apart, as
      // in imageformats-x86_64-linux-gnu-qt6.
      const fs::path copy =
          fs::path(getenv("TMPDIR")) /
          ("imageformats-" + lib.path().filename().string() + "-" + qt);
      fs::create_directories(copy);
      for (const fs::directory_entry& file : fs::directory_iterator(target)) {
        const std::string name = file.path().filename();
        if (std::find(plugins.begin(), plugins.end(), name) != plugins.end()) {
          continue;
        }
        fs::copy_file(file.path(), copy / name,
                      fs::copy_options::overwrite_existing);
      }
      hidings.push_back({copy, target});
    }
  }
  EXPECT_FALSE(hidings.empty()) << "no Qt imageformats folder found";
  return hidings;
}

bool hide_plugins(const std::vector<plugin_hiding>& hidings) {
  for (const plugin_hiding& hiding : hidings) {
    const program_result bound =
        run_command({"mount", "--bind", hiding.copy, hiding.target});
    if (bound.status != 0) {
      ADD_FAILURE() << "mount --bind " << hiding.copy << ": " << bound.err;
      // Stops at the first failure; the folders bound before it stay bound until unhide_plugins.
      return false;
    }
  }
  return true;
}

bool unhide_plugins(const std::vector<plugin_hiding>& hidings) {
  bool all = true;
  for (const plugin_hiding& hiding : hidings) {
    const program_result unbound =
        run_command({"umount", "--lazy", hiding.target});
    if (unbound.status != 0) {
      ADD_FAILURE() << "umount " << hiding.target << ": " << unbound.err;
      // Goes on after a failure, so that one stuck mount does not leave the others in place.
      all = false;
    }
  }
  return all;
}

std::vector<std::string> qt_plugin_files() {
  std::vector<std::string> files;
  for (const qt_plugin_row& row : qt_plugin_rows) files.push_back(row.plugin);
  return files;
}

std::string plugin_skip_line(const std::string& desktop,
                             const qt_plugin_row& row, int major) {
  const std::string qt = std::to_string(major);
  // WebP on Qt 6 gives qt6-image-formats-plugins; AVIF gives kimageformat-plugins on Qt 5 and
  // kimageformat6-plugins on Qt 6.
  const std::string package =
      !row.from_kde ? "qt" + qt + "-image-formats-plugins"
      : major == 5  ? std::string("kimageformat-plugins")
                    : std::string("kimageformat6-plugins");
  return std::string("folderwall: skipped b.") + row.type + ": " + desktop +
         " needs the package " + package + " to show " + row.format +
         " pictures (Qt " + qt + "'s " + row.plugin + " is not installed)\n";
}

void make_plugin_picture(const std::string& path, const qt_plugin_row& row) {
  if (!row.from_kde) {
    make_picture(path, row.rgb, 16, 16, row.type);
    return;
  }
  std::string why;
  EXPECT_TRUE(make_encoded_picture(path, row.kind, 64, 64, row.rgb, why))
      << why;
}
