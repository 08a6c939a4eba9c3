#ifndef FOLDERWALL_RUN_H_
#define FOLDERWALL_RUN_H_

#include <optional>
#include <vector>

#include "native_string.h"

// Exit statuses of a run.
constexpr int exit_ok = 0;
constexpr int exit_folder_unreadable = 1;
constexpr int exit_all_refused = 2;  // pictures found, none could be set
constexpr int exit_internal_error = 3;
constexpr int exit_no_desktop = 4;  // pictures found, no desktop to set them on
constexpr int exit_usage = 64;      // as sysexits' EX_USAGE

// The process's working directory as an absolute path, as the system
// reports it; empty optional when it cannot be read.
std::optional<native_string> read_working_dir();

// The apply pass, one per platform: hands the scanned pictures of
// current_dir to the desktop and returns the exit status.
int apply_wallpaper(const native_string& current_dir,
                    const std::vector<native_string>& image_files);

// The whole run: scan the working directory once, then the apply pass.
// Returns the exit status.
int run_folderwall();

#endif  // FOLDERWALL_RUN_H_
