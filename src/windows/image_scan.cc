#include "common/image_scan.h"

#include <windows.h>

#include <memory>

namespace {

struct find_closer {
  void operator()(HANDLE find) const { FindClose(find); }
};
using find_handle = std::unique_ptr<void, find_closer>;

bool is_dot_entry(const wchar_t* name) {
  return name[0] == L'.' &&
         (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// The entry's own attributes describe the link, not its target, so a reparse
// point is opened (following it) to see what it really leads to.
bool is_regular_file_followed(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool regular = GetFileInformationByHandle(file, &info) &&
                       !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return regular;
}

// The folder with exactly one backslash before `name`, for the scan's own use.
std::wstring entry_path(const std::wstring& dir, const wchar_t* name) {
  std::wstring path = dir;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path += name;
}

}  // namespace

std::optional<std::vector<std::wstring>> collect_image_files(
    const std::wstring& current_dir, left_out_files*) {
  std::vector<std::wstring> image_files;
  WIN32_FIND_DATAW entry;
  find_handle find(FindFirstFileExW(
      entry_path(current_dir, L"*").c_str(), FindExInfoBasic, &entry,
      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (find.get() == INVALID_HANDLE_VALUE) {
    find.release();
    // An empty drive root has no "." entry, so nothing at all matches.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return image_files;
    return std::nullopt;
  }
  do {
    const DWORD attributes = entry.dwFileAttributes;
    if (is_dot_entry(entry.cFileName)) continue;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    if (!has_image_extension(entry.cFileName)) continue;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        !is_regular_file_followed(entry_path(current_dir, entry.cFileName))) {
      continue;
    }
    image_files.emplace_back(entry.cFileName);
  } while (FindNextFileW(find.get(), &entry));
  if (GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
  return image_files;
}
