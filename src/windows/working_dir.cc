#include <windows.h>

#include "common/run.h"

std::optional<std::wstring> read_working_dir() {
  std::wstring dir;
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  // Another thread could change it between the calls; try again if it grew.
  while (size != 0) {
    dir.resize(size);
    const DWORD length = GetCurrentDirectoryW(size, dir.data());
    if (length == 0) break;
    if (length < size) {
      dir.resize(length);
      return dir;
    }
    size = length;
  }
  return std::nullopt;
}
