/*
 * Reads the X screen back and prepares picture folders for the desktop tests. Pixel checks poll,
 * so a late repaint still passes, while window ids are one snapshot that a caller compares with a
 * later one. The folder helpers return full paths, ready to compare with what a desktop stored.
 */
#include "lx_desktop_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "picture_support.h"

::testing::AssertionResult screen_shows(uint32_t rgb, int x, int y) {
  std::optional<uint32_t> seen;
  // Compares blue, green and red at shifts 0, 8 and 16. For 0x602040, 0x612240 passes (off by 1, 2
  // and 0) but 0x632040 fails on red. A failed read means trying again.
  const auto near = [&] {
    if (!(seen = root_pixel(x, y))) return false;
    for (int shift = 0; shift <= 16; shift += 8) {
      if (abs(static_cast<int>((*seen >> shift) & 0xff) -
              static_cast<int>((rgb >> shift) & 0xff)) > 2) {
        return false;
      }
    }
    return true;
  };
  if (wait_for(near, std::chrono::seconds(10))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is "
                                       << hex(seen) << ", not " << hex(rgb);
}

std::set<std::string> window_ids() {
  const program_result tree = run_command({"xwininfo", "-root", "-tree"});
  std::set<std::string> ids;
  std::istringstream lines(tree.out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t start = line.find("0x");
    if (start == std::string::npos) continue;
    ids.insert(line.substr(start, line.find(' ', start) - start));
  }
  return ids;
}

std::string folder_with_picture(const std::string& folder,
                                const std::string& file, uint32_t rgb,
                                int width, int height) {
  const std::string dir = make_test_dir(folder);
  const std::string path = dir + "/" + file;
  make_picture(path, rgb, width, height);
  return path;
}

std::string make_last_entry_text(const std::string& folder) {
  const std::vector<std::string> names = windows_listing(folder);
  // names[1] is the last entry only when there are exactly two, so any other count fails the test
  // and returns an empty path.
  if (names.size() != 2) {
    ADD_FAILURE() << folder << " holds " << names.size() << " entries, not 2";
    return "";
  }
  make_broken_picture(folder + "/" + names[1], broken_picture::text);
  return folder + "/" + names[0];
}
