// LXQt's Wayland session: the real pcmanfm-qt 2.x drawing the desktop on
// labwc's layer shell, started by desktops/lxqt.sh --wayland; the screen is
// read with grim, the saved path from pcmanfm-qt's own settings.conf.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "lx_desktop_support.h"
#include "picture_support.h"

namespace {

// [Desktop] Wallpaper= as pcmanfm-qt saved it. Qt 6 writes non-ASCII raw,
// in UTF-8, so the names here (no edge spaces, no ";,=") read as written.
std::string saved_wallpaper() {
  std::istringstream lines(read_bytes(std::string(getenv("XDG_CONFIG_HOME")) +
                                      "/pcmanfm-qt/lxqt/settings.conf"));
  std::string line, group;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '[') group = line;
    if (group == "[Desktop]" && line.rfind("Wallpaper=", 0) == 0) {
      return line.substr(10);
    }
  }
  return "(no Wallpaper in [Desktop])";
}

// swaybg processes drawing on this labwc: a swaybg over pcmanfm-qt's
// desktop would hide it.
int swaybgs_here() {
  int found = 0;
  for (const std::string& entry : list_dir("/proc")) {
    const std::string dir = "/proc/" + entry;
    if (entry.find_first_not_of("0123456789") != std::string::npos ||
        read_bytes(dir + "/comm") != "swaybg\n") {
      continue;
    }
    const std::string env = read_bytes(dir + "/environ");
    if (env.find(std::string("WAYLAND_DISPLAY=") + getenv("WAYLAND_DISPLAY") +
                 '\0') != std::string::npos &&
        env.find(std::string("XDG_RUNTIME_DIR=") + getenv("XDG_RUNTIME_DIR") +
                 '\0') != std::string::npos) {
      ++found;
    }
  }
  return found;
}

TEST(LxqtWayland, SetsTheLastShowablePictureOnLabwc) {
  struct row {
    const char* what;
    std::map<std::string, uint32_t> pictures;
  };
  const row rows[] = {
      {"ASCII names", {{"bay.png", 0x3C5A78}, {"moor.png", 0x785A3C}}},
      {"CJK and accents", {{"壁纸.png", 0x5A783C}, {"été.png", 0x783C5A}}},
  };
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir("labwc " + std::to_string(index++));
    std::set<std::string> showable;
    for (const auto& [name, rgb] : r.pictures) {
      make_picture(join(dir, name), rgb);
      showable.insert(name);
    }
    const std::string expected = last_listed(dir, showable);

    const program_result run = run_program({dir});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(saved_wallpaper(), join(dir, expected));
    EXPECT_TRUE(screen_shows(r.pictures.at(expected)));
    EXPECT_EQ(swaybgs_here(), 0) << "a swaybg was started over the desktop";
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (getenv("WAYLAND_DISPLAY") == nullptr || getenv("DISPLAY") != nullptr ||
      getenv("XDG_CONFIG_HOME") == nullptr) {
    fprintf(stderr, "run this under tests/linux/desktops/lxqt.sh --wayland\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
