#ifndef FOLDERWALL_RUN_H_
#define FOLDERWALL_RUN_H_

#include <optional>

#include "native_string.h"

// Exit statuses of a run.
constexpr int exit_ok = 0;
constexpr int exit_folder_unreadable = 1;
constexpr int exit_all_refused = 2;  // pictures found, the system took none
constexpr int exit_internal_error = 3;

// The process's working directory as an absolute path, as the system
// reports it; empty optional when it cannot be read.
std::optional<native_string> read_working_dir();

// The whole run: scan the working directory, then hand every picture to the
// wallpaper setter in enumeration order, whatever it answers. Returns the
// exit status.
int run_folderwall();

#endif  // FOLDERWALL_RUN_H_
