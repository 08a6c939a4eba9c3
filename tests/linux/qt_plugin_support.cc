#include "qt_plugin_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "desktop_test_support.h"

namespace fs = std::filesystem;

std::vector<plugin_hiding> copies_without(
    const std::vector<std::string>& plugins) {
  std::vector<plugin_hiding> hidings;
  std::error_code error;
  for (const fs::directory_entry& lib : fs::directory_iterator("/usr/lib")) {
    for (const char* qt : {"qt5", "qt6"}) {
      const fs::path target = lib.path() / qt / "plugins" / "imageformats";
      if (!fs::is_directory(target, error)) continue;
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
      all = false;
    }
  }
  return all;
}

std::string qt_formats_package(int major) {
  return "qt" + std::to_string(major) + "-image-formats-plugins";
}
