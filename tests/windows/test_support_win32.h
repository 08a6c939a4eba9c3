#ifndef FOLDERWALL_TEST_SUPPORT_WIN32_H_
#define FOLDERWALL_TEST_SUPPORT_WIN32_H_

#include <string>

// Gives `dir` a drive letter of its own in this Wine prefix; returns "Q:".
std::wstring map_drive(const std::wstring& dir);
void unmap_drive(const std::wstring& drive);

// A Linux path (as ctest passes it) in Windows form; others unchanged.
std::wstring dos_path(const std::wstring& path);

#endif  // FOLDERWALL_TEST_SUPPORT_WIN32_H_
