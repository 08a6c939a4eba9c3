// XFCE on Wayland: the real xfdesktop (4.20.2) drawing on labwc's layer
// shell, under desktops/labwc.sh, whose children get no DISPLAY (labwc
// without Xwayland); xfconfd is started by the session's bus. xfdesktop
// names its monitors by labwc's connectors (HEADLESS-1); the screen is read
// with grim.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "lx_desktop_support.h"
#include "picture_support.h"

namespace {

constexpr char channel[] = "xfce4-desktop";

// Every .../last-image xfconfd holds, by name.
std::set<std::string> last_images() {
  const program_result listing =
      run_command({"xfconf-query", "-c", channel, "-l"});
  std::set<std::string> names;
  std::istringstream lines(listing.out);
  std::string line;
  const std::string end = "/last-image";
  while (std::getline(lines, line)) {
    if (line.size() > end.size() &&
        line.compare(line.size() - end.size(), end.size(), end) == 0) {
      names.insert(line);
    }
  }
  return names;
}

std::string value_of(const std::string& property) {
  const program_result value =
      run_command({"xfconf-query", "-c", channel, "-p", property});
  return value.out.empty() ? "(none)"
                           : value.out.substr(0, value.out.size() - 1);
}

std::string folder_of(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

// labwc's first output, as wlr-randr lists it ("HEADLESS-1 ...").
std::string first_output() {
  const std::string listing = run_command({"wlr-randr"}).out;
  return listing.substr(0, listing.find(' '));
}

// A key xfdesktop set once in its settings dialog is what a profile holds
// here: folderwall sets it, and the others stored, with no X display to list
// the monitors.
TEST(XfceOnLabwc, SetsTheStoredKeyXfdesktopReads) {
  const std::string output = first_output();
  ASSERT_FALSE(output.empty());
  const std::string old_picture =
      folder_with_picture("old", "old.png", 0xA03020, 64, 36);
  const std::string key =
      "/backdrop/screen0/monitor" + output + "/workspace0/last-image";
  ASSERT_EQ(run_command({"xfconf-query", "-c", channel, "-p", key, "-n", "-t",
                         "string", "-s", old_picture})
                .status,
            0);
  const pid_t xfdesktop =
      start_daemon({"xfdesktop"}, {"NO_AT_BRIDGE=1"},
                   std::string(getenv("TMPDIR")) + "/xfdesktop.log");
  ASSERT_TRUE(screen_shows(0xA03020)) << "xfdesktop did not draw";

  // The monitors the stored keys are for, as the line names them.
  std::set<std::string> monitors;
  const std::string prefix = "/backdrop/screen0/monitor";
  for (const std::string& name : last_images()) {
    const size_t end = name.find("/workspace", prefix.size());
    if (name.rfind(prefix, 0) == 0 && end != std::string::npos) {
      monitors.insert(name.substr(prefix.size(), end - prefix.size()));
    }
  }
  std::string named;
  for (const std::string& monitor : monitors) {
    named += (named.empty() ? "" : ", ") + monitor;
  }
  const std::string path =
      folder_with_picture("new", "new.png", 0x2050B0, 64, 36);
  const program_result run =
      run_program({folder_of(path), {"XDG_CURRENT_DESKTOP=XFCE"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "folderwall: without DISPLAY, xfdesktop's monitors are known only "
            "by the pictures XFCE has stored for them (" +
                named +
                "): a monitor with none stored yet keeps its "
                "wallpaper\n");
  EXPECT_TRUE(screen_shows(0x2050B0));
  for (const std::string& name : last_images()) {
    EXPECT_EQ(value_of(name), path) << name;
  }
  end_process(xfdesktop);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (getenv("FOLDERWALL_LABWC_PID") == nullptr ||
      getenv("DISPLAY") != nullptr) {
    fprintf(stderr, "run this under tests/linux/desktops/labwc.sh\n");
    return 2;
  }
  const int status = RUN_ALL_TESTS();
  remove_tree(std::filesystem::path(make_test_dir("")).parent_path());
  return status;
}
