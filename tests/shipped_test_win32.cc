// Runs the real folderwall.exe, the way a double-click would, and reads back
// what the system stored.
#include <windows.h>

#include <gtest/gtest.h>

#include "image_scan.h"
#include "test_support.h"
#include "test_support_win32.h"

namespace {

// Set in wmain before any test runs.
std::wstring folderwall_exe;

const wchar_t desktop_key[] = L"Control Panel\\Desktop";

std::wstring stored_wallpaper() {
  wchar_t value[1024] = {};
  // The size is in bytes, not characters. A missing value, another type or text too long for the
  // buffer makes the call fail and yields "(none)".
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, desktop_key, L"Wallpaper", RRF_RT_REG_SZ,
                   nullptr, value, &size) != ERROR_SUCCESS) {
    return L"(none)";
  }
  return value;
}

void store_wallpaper(const std::wstring& path) {
  // The byte count includes the terminator: C:\before.bmp has 13 characters, so 14 * 2 = 28 bytes.
  // A failed ASSERT leaves this helper, not the calling test.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, desktop_key, L"Wallpaper",
                            REG_SZ, path.c_str(),
                            static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// Starts the program in `dir` and returns its exit status.
DWORD run_in(const std::wstring& dir, const std::wstring& arguments) {
  // The quotes keep a program path with spaces as one argument. CreateProcessW may write to its
  // command line, so it gets this string's own buffer.
  std::wstring command_line = L"\"" + folderwall_exe + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(folderwall_exe.c_str(), command_line.data(), nullptr,
                      nullptr, FALSE, 0, nullptr, dir.c_str(), &startup,
                      &process)) {
    ADD_FAILURE() << "cannot start " << folderwall_exe;
    return 0xffffffff;
  }
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  // Differs from the 0 that the tests expect, so a status that could not be read does not pass as
  // success.
  DWORD status = 0xffffffff;
  GetExitCodeProcess(process.hProcess, &status);
  // CreateProcessW hands over both handles, and each must be closed.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

// Every entry with its attributes, size and time: what "unchanged" means.
std::vector<std::wstring> snapshot(const std::wstring& dir) {
  std::vector<std::wstring> entries;
  for (const std::wstring& name : list_dir(dir)) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    GetFileAttributesExW(join(dir, name).c_str(), GetFileExInfoStandard, &data);
    // Entries stay in listing order, so comparing two snapshots also notices a changed order, not
    // just added, removed or altered files.
    entries.push_back(name + L" " + std::to_wstring(data.dwFileAttributes) +
                      L" " + std::to_wstring(data.nFileSizeLow) + L" " +
                      std::to_wstring(data.ftLastWriteTime.dwLowDateTime));
  }
  return entries;
}

// Each test gets its own temporary folder, removed again afterwards.
class ShippedProgram : public testing::Test {
 protected:
  void SetUp() override { base_ = make_temp_dir(); }
  void TearDown() override { remove_tree(base_); }
  std::wstring base_;
};

TEST_F(ShippedProgram, LastPictureInEnumerationOrderStays) {
  const std::wstring folder = join(base_, L"壁纸 收藏");
  make_dir(folder);
  for (const wchar_t* name : {L"山.jpg", L"🌅 日出.png", L"海.BMP", L"notes.txt",
                              L"logo.Png", L"zz.tif"}) {
    make_file(join(folder, name));
  }
  // A folder named like a picture must not be taken for one.
  make_dir(join(folder, L"相册.png"));
  // A known starting value, so the later check cannot pass on a setting left from before.
  store_wallpaper(L"C:\\before.bmp");
  const std::vector<std::wstring> before = snapshot(folder);

  std::wstring last;
  for (const std::wstring& name : list_dir(folder)) {
    // Each picture replaces the one before, so the last match in listing order is the one that
    // should remain.
    if (name != L"相册.png" && has_image_extension(name)) last = name;
  }
  ASSERT_FALSE(last.empty());

  // Arguments are not read: a picture named on the command line is ignored.
  EXPECT_EQ(run_in(folder, L"C:\\elsewhere.jpg /s"), 0u);
  EXPECT_EQ(stored_wallpaper(), folder + L"\\" + last);
  EXPECT_EQ(snapshot(folder), before);
}

TEST_F(ShippedProgram, FolderWithoutPicturesLeavesTheWallpaperAlone) {
  make_file(join(base_, L"notes.txt"));
  // A mixed-case extension does not count as a picture, so this folder has none.
  make_file(join(base_, L"photo.Jpg"));
  store_wallpaper(L"C:\\before.bmp");

  EXPECT_EQ(run_in(base_, L""), 0u);
  EXPECT_EQ(stored_wallpaper(), L"C:\\before.bmp");
}

}  // namespace

// Usage: shipped_tests PATH-TO-folderwall.exe [GoogleTest flags]
int wmain(int argc, wchar_t** argv) {
  // GoogleTest removes its own flags and lowers argc, so this must precede the count check: a path
  // plus --gtest_filter=X goes from 3 arguments to 2.
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    fputs("usage: shipped_tests PATH-TO-folderwall.exe\n", stderr);
    return 2;
  }
  folderwall_exe = dos_path(argv[1]);
  return RUN_ALL_TESTS();
}
