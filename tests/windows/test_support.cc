/*
 * Gives Windows tests their file system fixtures and runs both on real Windows and under Wine.
 * Whether a Wine-only kernel32 export resolves decides the branch at run time. Under Wine, jobs
 * that Win32 calls cannot do there take one route: the path is turned into its Linux form, widened
 * again and passed to a Linux program that is started and waited for through a marker file.
 * Failures reported with ADD_FAILURE are non-fatal, so the calling test carries on after them.
 */
#include "common/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "windows/test_support_win32.h"

namespace {

// One of Wine's own kernel32 exports; null on real Windows.
template <typename Function>
Function* wine_export(const char* name) {
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

using unix_name_fn = char* CDECL(const wchar_t*);
using dos_name_fn = wchar_t* CDECL(const char*);

unix_name_fn* wine_unix_name() {
  return wine_export<unix_name_fn>("wine_get_unix_file_name");
}

// The byte count is a large enough buffer because UTF-8 never decodes to more UTF-16 units than it
// has bytes: a three-byte Chinese character becomes one unit. The resize then cuts the unused
// tail, and empty input gives an empty string.
std::wstring widen(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  const int length = MultiByteToWideChar(
      CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
      static_cast<int>(wide.size()));
  wide.resize(length);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  // One UTF-16 unit needs at most three UTF-8 bytes, so four per unit always fits.
  std::string utf8(wide.size() * 4, '\0');
  const int length = WideCharToMultiByte(
      CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
      static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(length);
  return utf8;
}

std::string unix_path(const std::wstring& path) {
  // The export is called unchecked, so this must run under Wine only.
  char* name = wine_unix_name()(path.c_str());
  if (name == nullptr) return std::string();
  std::string result = name;
  // Wine allocates the name on the process heap and leaves freeing to the caller, hence the copy
  // first.
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// A name in the temp folder that no other test or process uses.
std::wstring unique_temp_path(const std::wstring& prefix) {
  // The process id keeps parallel test processes apart; the counter keeps calls within one process
  // apart.
  static int counter = 0;
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  return std::wstring(temp) + prefix + std::to_wstring(GetCurrentProcessId()) +
         L"-" + std::to_wstring(++counter);
}

// Wine keeps its drive letters as links in the prefix's dosdevices folder.
std::wstring drive_link(wchar_t letter) {
  // The result looks like /p/dosdevices/c:/, and cutting at the last "/c:" leaves /p/dosdevices.
  // Letter Q then gives /p/dosdevices/q:.
  std::string dosdevices = unix_path(L"C:\\");
  dosdevices.resize(dosdevices.rfind("/c:"));
  return widen(dosdevices) + L"/" + static_cast<wchar_t>(towlower(letter)) +
         L":";
}

// Quotes one argument by the rules Wine splits a command line with.
std::wstring quoted(const std::wstring& arg) {
  std::wstring result = L"\"";
  for (wchar_t c : arg) {
    if (c == L'"') result += L'\\';
    result += c;
  }
  return result + L"\"";
}

// Runs a Linux command from inside Wine, for what Windows cannot do to a
// Wine folder: make real symlinks, remove a folder that is in use. Wine
// starts Linux programs without a process handle to wait on, so the command
// writes its status to a marker file that is polled for.
void run_unix(const std::wstring& program,
              const std::vector<std::wstring>& args) {
  const std::wstring marker = unique_temp_path(L"folderwall-unix-");
  // The first operand after the script becomes $0, here the marker path, and the rest become "$@",
  // the program and its arguments. The shell therefore passes paths with spaces or special
  // characters on without parsing them again.
  std::wstring command_line =
      L"/bin/sh -c " + quoted(L"\"$@\"; echo $? >\"$0\"") + L" " +
      quoted(widen(unix_path(marker))) + L" " + quoted(program);
  for (const std::wstring& arg : args) command_line += L" " + quoted(arg);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, so it needs the mutable buffer.
  if (!CreateProcessW(L"Z:\\bin\\sh", command_line.data(), nullptr, nullptr,
                      FALSE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << command_line;
    return;
  }
  // Up to 4000 tries with a 5 ms sleep after each, so about 20 seconds at least before giving up.
  for (int waited_ms = 0; waited_ms < 20000; waited_ms += 5) {
    HANDLE file = CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      char status[16] = {};
      // The redirect creates the marker before echo fills it, so an empty read means polling must
      // go on. Reading one byte less than the buffer keeps the status zero-terminated.
      DWORD read = 0;
      ReadFile(file, status, sizeof status - 1, &read, nullptr);
      CloseHandle(file);
      // The status is written in one go, ending with a newline.
      if (read > 0 && status[read - 1] == '\n') {
        DeleteFileW(marker.c_str());
        if (std::string(status) != "0\n") {
          ADD_FAILURE() << command_line << " exited " << status;
        }
        return;
      }
    }
    Sleep(5);
  }
  ADD_FAILURE() << command_line << " did not finish";
}

}  // namespace

std::wstring make_temp_dir() {
  // The space and the non-ASCII characters mean that paths below this folder depend on the quoting
  // and UTF-8 conversion above.
  const std::wstring dir = unique_temp_path(L"folderwall 测试 ");
  if (!CreateDirectoryW(dir.c_str(), nullptr)) ADD_FAILURE() << "mkdir " << dir;
  return dir;
}

void remove_tree(const std::wstring& dir) {
  if (wine_unix_name() != nullptr) {
    run_unix(L"/bin/rm", {L"-rf", widen(unix_path(dir))});
    return;
  }
  // The error code overload keeps a failed cleanup from throwing; the error is dropped and the
  // test does not fail for it.
  std::error_code error;
  std::filesystem::remove_all(dir, error);
}

std::wstring join(const std::wstring& dir, std::wstring_view name) {
  return dir + L"\\" + std::wstring(name);
}

void make_file(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot create " << path;
    return;
  }
  DWORD written = 0;
  WriteFile(file, "pixels", 6, &written, nullptr);
  CloseHandle(file);
}

void make_dir(const std::wstring& path) {
  if (!CreateDirectoryW(path.c_str(), nullptr))
    ADD_FAILURE() << "mkdir " << path;
}

void make_hidden(const std::wstring& path) {
  // This replaces the whole attribute set, so a read-only flag, for example, would be cleared.
  if (!SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN)) {
    ADD_FAILURE() << "cannot hide " << path;
  }
}

void make_symlink(const std::wstring& target, const std::wstring& link) {
  if (wine_unix_name() != nullptr) {
    // Wine's CreateSymbolicLinkW reports success without making a link.
    run_unix(L"/bin/ln",
             {L"-s", widen(unix_path(target)), widen(unix_path(link))});
    return;
  }
  // Windows links to files and folders differ in kind, so create the target before the link.
  const DWORD flags =
      (GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
          ? SYMBOLIC_LINK_FLAG_DIRECTORY
          : 0;
  if (!CreateSymbolicLinkW(
          link.c_str(), target.c_str(),
          flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    ADD_FAILURE() << "symlink " << link;
  }
}

void remove_dir_outside(const std::wstring& dir) {
  if (wine_unix_name() == nullptr) {
    // The skip returns from this helper only; the calling test must check IsSkipped() itself if it
    // has to stop.
    GTEST_SKIP() << "Windows keeps a working directory from being removed";
  }
  run_unix(L"/bin/rmdir", {widen(unix_path(dir))});
}

std::vector<std::wstring> list_dir(const std::wstring& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &entry);
  // A folder that cannot be listed gives the same empty result as an empty one.
  if (find == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already filled in the first entry, so it is handled before asking for the
  // next. Names come in file system order, unsorted.
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

std::wstring working_dir() {
  wchar_t dir[MAX_PATH + 1];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, dir);
  return std::wstring(dir, length);
}

void change_dir(const std::wstring& dir) {
  if (!SetCurrentDirectoryW(dir.c_str())) ADD_FAILURE() << "chdir " << dir;
}

std::wstring map_drive(const std::wstring& dir) {
  const DWORD used = GetLogicalDrives();
  for (wchar_t letter = L'P'; letter <= L'Y'; ++letter) {
    // Bit 0 stands for A, so Q is tested with 1u << 16.
    if (used & (1u << (letter - L'A'))) continue;
    run_unix(L"/bin/ln", {L"-s", widen(unix_path(dir)), drive_link(letter)});
    return std::wstring(1, letter) + L":";
  }
  ADD_FAILURE() << "no free drive letter";
  return std::wstring();
}

void unmap_drive(const std::wstring& drive) {
  // Without -r, rm removes just the link; the folder behind the drive stays.
  run_unix(L"/bin/rm", {drive_link(drive[0])});
}

std::wstring dos_path(const std::wstring& path) {
  dos_name_fn* wine_dos_name =
      wine_export<dos_name_fn>("wine_get_dos_file_name");
  // Real Windows lacks the export, so paths come back unchanged there.
  if (wine_dos_name == nullptr || path.empty() || path[0] != L'/') return path;
  wchar_t* name = wine_dos_name(narrow(path).c_str());
  if (name == nullptr) return path;
  std::wstring result = name;
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}
