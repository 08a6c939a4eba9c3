#ifndef FOLDERWALL_LX_DESKTOP_SUPPORT_H_
#define FOLDERWALL_LX_DESKTOP_SUPPORT_H_

// What the LXQt and LXDE tests share: the file managers that draw those
// desktops are started and stopped by the tests, and the screen is read
// back from the X server under desktops/lxqt.sh or lxde.sh.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// Waits until the pixel at x, y is rgb (within a rounding step).
::testing::AssertionResult screen_shows(uint32_t rgb, int x = 512, int y = 384);

// Every window on the display, by id: a new window or dialog adds one.
std::set<std::string> window_ids();

// A fresh folder holding one picture named file, of colour rgb and the
// given size; returns its path.
std::string folder_with_picture(const std::string& folder,
                                const std::string& file, uint32_t rgb,
                                int width = 16, int height = 16);

// Of a folder holding two pictures, turns the last in Windows' order into a
// text file; returns the other's path, the one to be chosen.
std::string make_last_entry_text(const std::string& folder);

#endif  // FOLDERWALL_LX_DESKTOP_SUPPORT_H_
