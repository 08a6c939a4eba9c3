// Runs the real folderwall.exe, the way a double-click would, and reads back
// what the system stored.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "common/image_scan.h"
#include "common/test_support.h"
#include "windows/test_support_win32.h"

namespace {

// Filled in by wmain before the tests run; they start the program, read its bytes and load its
// resources through this path.
std::wstring folderwall_exe;

const wchar_t desktop_key[] = L"Control Panel\\Desktop";

std::wstring stored_wallpaper() {
  wchar_t value[1024] = {};
  // RegGetValueW takes and returns this size in bytes. Any failure, including text too long for
  // the buffer, ends in "(none)", which matches no path the tests expect.
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, desktop_key, L"Wallpaper", RRF_RT_REG_SZ,
                   nullptr, value, &size) != ERROR_SUCCESS) {
    return L"(none)";
  }
  return value;
}

void store_wallpaper(const std::wstring& path) {
  // REG_SZ data is sized in bytes with its terminator, so C:\before.bmp takes (13 + 1) * 2 = 28.
  // This writes the current user's real setting.
  ASSERT_EQ(
      RegSetKeyValueW(HKEY_CURRENT_USER, desktop_key, L"Wallpaper", REG_SZ,
                      path.c_str(),
                      static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
}

// Starts the program in `dir` and returns its exit status.
DWORD run_in(const std::wstring& dir, const std::wstring& arguments) {
  // The path is quoted because it may hold spaces, and the string is not const because
  // CreateProcessW may modify the command line.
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
  // Waits up to 30 seconds. A timeout is recorded as a failure, and the handles are still closed
  // below.
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  DWORD status = 0xffffffff;
  GetExitCodeProcess(process.hProcess, &status);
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
    // Joins the fields into one string, so a vector comparison covers contents and listing order
    // together, and a mismatch prints readable text.
    entries.push_back(name + L" " + std::to_wstring(data.dwFileAttributes) +
                      L" " + std::to_wstring(data.nFileSizeLow) + L" " +
                      std::to_wstring(data.ftLastWriteTime.dwLowDateTime));
  }
  return entries;
}

// Gives each test a fresh folder and deletes it with everything the test put there.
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
  // Has a picture's extension but is a directory, so it must be passed over; the loop below leaves
  // it out for the same reason.
  make_dir(join(folder, L"相册.png"));
  store_wallpaper(L"C:\\before.bmp");
  // Taken after all entries exist, so any difference later comes from the run.
  const std::vector<std::wstring> before = snapshot(folder);

  std::wstring last;
  for (const std::wstring& name : list_dir(folder)) {
    // Overwritten on every match, which leaves the last picture in listing order, the one no later
    // picture replaces.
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
  // Neither all lower case nor all upper case, so its extension does not make it a picture.
  make_file(join(base_, L"photo.Jpg"));
  // The run must leave exactly this value behind, which shows that nothing was stored.
  store_wallpaper(L"C:\\before.bmp");

  EXPECT_EQ(run_in(base_, L""), 0u);
  EXPECT_EQ(stored_wallpaper(), L"C:\\before.bmp");
}

std::vector<char> read_exe() {
  // Binary mode keeps the bytes as they are on disk. If the file cannot be opened the result is
  // empty, which the size check in the import test catches.
  std::ifstream file(folderwall_exe.c_str(), std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

// Reads a structure at a byte offset. Copying avoids alignment trouble, and a read that would run
// past the end gives a zeroed value instead, which also ends the import loop.
template <typename T>
T at(const std::vector<char>& image, size_t offset) {
  T value{};
  if (offset + sizeof value <= image.size()) {
    std::memcpy(&value, image.data() + offset, sizeof value);
  }
  return value;
}

// The file offset of a relative virtual address, by the section table.
size_t file_offset(const std::vector<char>& image, DWORD rva) {
  const auto nt = at<LONG>(image, offsetof(IMAGE_DOS_HEADER, e_lfanew));
  const auto header = at<IMAGE_NT_HEADERS64>(image, nt);
  // The section table follows the optional header, whose size comes from the file header: 24 bytes
  // of signature and file header, then 240 for a usual 64-bit optional header, puts it at nt +
  // 264.
  const size_t sections = nt + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                          header.FileHeader.SizeOfOptionalHeader;
  for (WORD i = 0; i < header.FileHeader.NumberOfSections; ++i) {
    const auto section = at<IMAGE_SECTION_HEADER>(
        image, sections + i * sizeof(IMAGE_SECTION_HEADER));
    // Matches the part of a section that is backed by file bytes. With a section at address
    // 0x1000, raw size 0x200 and raw data at 0x400, address 0x1010 becomes offset 0x410.
    if (rva >= section.VirtualAddress &&
        rva < section.VirtualAddress + section.SizeOfRawData) {
      return rva - section.VirtualAddress + section.PointerToRawData;
    }
  }
  // No section holds the address; at() returns zeros for this offset.
  return image.size();
}

TEST(ShippedFile, IsAGuiProgramImportingOnlySystemDlls) {
  const std::vector<char> image = read_exe();
  // Stops here when the program could not be read, before any header is interpreted.
  ASSERT_GT(image.size(), 1024u);
  const auto nt = at<LONG>(image, offsetof(IMAGE_DOS_HEADER, e_lfanew));
  const auto header = at<IMAGE_NT_HEADERS64>(image, nt);
  // These two are fatal because the reads below use the 64-bit header layout and would mean
  // nothing for another format.
  ASSERT_EQ(header.Signature, IMAGE_NT_SIGNATURE);
  ASSERT_EQ(header.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  EXPECT_EQ(header.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  // No console window appears when it is double-clicked.
  EXPECT_EQ(header.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  std::set<std::string> dlls;
  const DWORD imports =
      header.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT]
          .VirtualAddress;
  // The import table has no count; it ends with a descriptor whose fields are zero, so the loop
  // stops at a zero Name.
  for (size_t entry = file_offset(image, imports);;
       entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto descriptor = at<IMAGE_IMPORT_DESCRIPTOR>(image, entry);
    if (descriptor.Name == 0) break;
    std::string name(image.data() + file_offset(image, descriptor.Name));
    // DLL names are case-insensitive on Windows, so they are brought to one case before the exact
    // comparison; the set also drops repeats and ignores order.
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    dlls.insert(name);
  }
  // Delay-loaded DLLs would come from the search path too.
  EXPECT_EQ(
      header.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT]
          .VirtualAddress,
      0u);
  // Compares the whole set, so a new dependency fails the test just as a missing one does.
  EXPECT_EQ(dlls, (std::set<std::string>{"KERNEL32.DLL", "MSVCRT.DLL",
                                         "USER32.DLL"}));
}

std::string manifest() {
  // Mapped as data, so none of the program's code runs and its imports are not loaded.
  HMODULE module =
      LoadLibraryExW(folderwall_exe.c_str(), nullptr,
                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return std::string();
  std::string text;
  // Resource id 1 is where Windows looks for an executable's own manifest.
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
    const char* data =
        static_cast<const char*>(LockResource(LoadResource(module, found)));
    // Resource data has no terminator, so its length must come from SizeofResource. The copy is
    // made before FreeLibrary, which invalidates the pointer.
    text.assign(data, SizeofResource(module, found));
  }
  FreeLibrary(module);
  return text;
}

TEST(ShippedFile, ManifestRunsItAsInvokerOnWindows10And11) {
  const std::string text = manifest();
  // An exact text search: other spacing or attribute order fails too. An empty text, as when the
  // program cannot be loaded, also fails, and the text found is printed.
  EXPECT_NE(
      text.find(
          "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
      std::string::npos)
      << text;
  EXPECT_NE(
      text.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
      std::string::npos)
      << text;
}

TEST(ShippedFile, VersionResourceIsSimplifiedChinese) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(folderwall_exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  // VerQueryValueW returns pointers into this buffer, so it must outlive them all, and they are
  // not freed separately.
  std::vector<char> info(size);
  ASSERT_TRUE(
      GetFileVersionInfoW(folderwall_exe.c_str(), 0, size, info.data()));

  WORD* translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // Here the length is in bytes: two WORDs, a language and a code page, so exactly one translation
  // is present.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0804);
  // 1200 is 0x04b0 in hexadecimal; with the language 0x0804 it forms the 080404b0 block name used
  // for the strings below.
  EXPECT_EQ(translation[1], 1200);

  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\",
                             reinterpret_cast<void**>(&fixed), &length));
  // Major goes in the high 16 bits and minor in the low: 1.2 gives 0x00010002.
  EXPECT_EQ(fixed->dwFileVersionMS,
            static_cast<DWORD>(FOLDERWALL_VERSION_MAJOR << 16 |
                               FOLDERWALL_VERSION_MINOR));
  // The patch number fills the high half and the low half must be zero, so patch 3 gives
  // 0x00030000.
  EXPECT_EQ(fixed->dwFileVersionLS,
            static_cast<DWORD>(FOLDERWALL_VERSION_PATCH << 16));

  // Looks up one string in the Chinese block. An absent key comes back as "(missing)", so the
  // comparison fails with a readable message rather than reading through a null pointer.
  auto text = [&](const wchar_t* key) {
    wchar_t* value = nullptr;
    UINT chars = 0;
    const std::wstring path =
        std::wstring(L"\\StringFileInfo\\080404b0\\") + key;
    if (!VerQueryValueW(info.data(), path.c_str(),
                        reinterpret_cast<void**>(&value), &chars)) {
      return std::wstring(L"(missing)");
    }
    return std::wstring(value);
  };
  EXPECT_EQ(text(L"FileDescription"),
            L"文件夹壁纸：把所在文件夹里的图片依次设为桌面壁纸");
  EXPECT_EQ(text(L"ProductName"), L"文件夹壁纸");
  EXPECT_EQ(text(L"OriginalFilename"), L"folderwall.exe");
  // The holder and year of LICENSE's "Copyright (c) 2026 the folderwall
  // developers", in the resource's language.
  EXPECT_EQ(text(L"LegalCopyright"), L"版权所有 © 2026 folderwall 开发组");
  // Only the presence of these is checked; their values may change freely.
  for (const wchar_t* key :
       {L"CompanyName", L"FileVersion", L"InternalName", L"ProductVersion"}) {
    EXPECT_NE(text(key), L"(missing)") << key;
  }
}

}  // namespace

// Usage: shipped_tests PATH-TO-folderwall.exe [GoogleTest flags]
int wmain(int argc, wchar_t** argv) {
  // Must run before the argument count is checked, because it takes GoogleTest's own flags out of
  // argv; what remains is the program name and one path.
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    fputs("usage: shipped_tests PATH-TO-folderwall.exe\n", stderr);
    return 2;
  }
  // Assigned before RUN_ALL_TESTS, since every test depends on it.
  folderwall_exe = dos_path(argv[1]);
  return RUN_ALL_TESTS();
}
