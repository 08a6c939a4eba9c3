#include <windows.h>

#include "common/exit_status.h"
#include "common/run.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // A folder of downloads may hold DLLs named like system ones: never load
  // anything from beside the exe or the working directory.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // No "insert a disk" or similar system dialogs for a folder on a gone drive.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // Out of memory or any other surprise ends quietly, never with an error box.
  try {
    return run_folderwall();
  } catch (...) {
    return status_internal_error;
  }
}
