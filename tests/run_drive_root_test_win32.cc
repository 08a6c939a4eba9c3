/*
 * Maps a drive onto a temporary folder, runs from the drive's root and checks the exact path
 * handed over.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "recording_wallpaper_setter.h"
#include "run.h"
#include "test_support.h"
#include "test_support_win32.h"

namespace {

TEST(RunAtDriveRoot, KeepsTheDoubledBackslashAfterTheDrive) {
  const std::wstring dir = make_temp_dir();
  make_file(join(dir, L"a.jpg"));
  make_file(join(dir, L"notes.txt"));
  const std::wstring drive = map_drive(dir);
  ASSERT_FALSE(drive.empty());
  const std::wstring previous_dir = working_dir();
  change_dir(drive + L"\\");
  EXPECT_EQ(working_dir(), drive + L"\\");
  wallpaper_calls.clear();

  EXPECT_EQ(run_folderwall(), exit_ok);
  // The root already ends in a backslash and the separator adds another, so drive X: gives
  // X:\\a.jpg.
  EXPECT_EQ(wallpaper_calls, std::vector<std::wstring>{drive + L"\\\\a.jpg"});

  // Leave the drive before unmapping it, and remove the folder last.
  change_dir(previous_dir);
  unmap_drive(drive);
  remove_tree(dir);
}

}  // namespace
