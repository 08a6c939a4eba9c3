/*
 * Runs from the root of a drive mapped onto a temporary folder, where the working directory
 * already ends in a backslash, and checks the path handed over.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "common/exit_status.h"
#include "common/recording.h"
#include "common/run.h"
#include "common/test_support.h"
#include "windows/test_support_win32.h"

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
  recorded_paths.clear();

  EXPECT_EQ(run_folderwall(), status_ok);
  // The separator is added after the root's own backslash: drive X: gives X:\\a.jpg. The text file
  // must not appear.
  EXPECT_EQ(recorded_paths, std::vector<std::wstring>{drive + L"\\\\a.jpg"});

  // Go back before unmapping, so the process is not left on a drive that is gone.
  change_dir(previous_dir);
  unmap_drive(drive);
  remove_tree(dir);
}

}  // namespace
