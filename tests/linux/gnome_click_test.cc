// The real program's notification in a real GNOME Shell 43, clicked by the
// shell's own code: the test extension in gnome_click/ activates each new
// notification, which is what a click on its banner does. And the hidden
// desktop entry that gives the notification its name and icon, launched as
// a launcher would, with no folder.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "desktop_test_support.h"
#include "linux/support/glib_ptr.h"
#include "picture_support.h"

namespace {

constexpr char sentinel[] = "file:///sentinel.png";

std::string picture_uri() {
  gobject_ptr<GSettings> settings(
      g_settings_new("org.gnome.desktop.background"));
  gchar_ptr value(g_settings_get_string(settings.get(), "picture-uri"));
  return value.get();
}

void set_picture_uri(const std::string& uri) {
  gobject_ptr<GSettings> settings(
      g_settings_new("org.gnome.desktop.background"));
  g_settings_set_string(settings.get(), "picture-uri", uri.c_str());
  g_settings_sync();
}

// The program's folder, as "folderwall" for an entry's Exec to find.
std::string program_dir() {
  static const std::string dir = [] {
    const std::string bin = make_test_dir("bin");
    std::filesystem::create_symlink(getenv("FOLDERWALL_PROGRAM"),
                                    bin + "/folderwall");
    return bin;
  }();
  return dir;
}

// The shell has the package's entry, its command run through launch-mark,
// which notes each launch in $HOME/launched (gnome_shell.cmake).
TEST(NotificationClick, OnlyDismissesAndLaunchesNothing) {
  const std::string home = getenv("HOME");
  const std::string launched = home + "/launched";
  set_picture_uri(sentinel);
  unlink((home + "/clicked").c_str());
  const std::string empty = make_test_dir("no picture");
  const program_result run = run_program(
      {empty, {"XDG_CURRENT_DESKTOP=GNOME"}, {"--notify", "-C", empty}});
  EXPECT_EQ(run.status, 0) << run.err;
  // Every notification is clicked: the shell's own notice for root too.
  ASSERT_TRUE(wait_for(
      [&] {
        return ("\n" + read_bytes(home + "/clicked"))
                   .find("\nWallpaper not changed\n") != std::string::npos;
      },
      std::chrono::seconds(10)))
      << "the notification never reached the shell: "
      << read_bytes(home + "/clicked");
  // A launch would take a moment to show.
  sleep(2);
  EXPECT_FALSE(std::filesystem::exists(launched)) << read_bytes(launched);
  EXPECT_EQ(picture_uri(), sentinel);
}

// Run in a folder of pictures, as a launcher may start it anywhere: the
// entry names no folder, so it must set nothing.
TEST(DesktopEntry, LaunchedWithoutAFolderSetsNothing) {
  const std::string folder = make_test_dir("launched here");
  make_picture(folder + "/a.png", 0x336699);
  set_picture_uri(sentinel);
  const std::string path = "PATH=" + program_dir() + ":" + getenv("PATH");
  const program_result launch =
      run_command({"env", path, "XDG_CURRENT_DESKTOP=GNOME", "gio", "launch",
                   FOLDERWALL_DESKTOP_ENTRY},
                  folder);
  EXPECT_EQ(launch.status, 0) << launch.err;
  // gio does not wait for what it launched.
  sleep(2);
  EXPECT_EQ(picture_uri(), sentinel);
}

}  // namespace
