#ifndef FOLDERWALL_COMMON_RUN_H_
#define FOLDERWALL_COMMON_RUN_H_

#include <optional>
#include <vector>

#include "common/image_scan.h"
#include "common/native_string.h"

// The whole run: scan the working directory once, then the apply pass.
// Returns the exit status (common/exit_status.h). When that is
// status_folder_unreadable and folder_error is given, it gets the errno of
// the call that failed (POSIX only: Windows reports nothing).
int run_folderwall(int* folder_error = nullptr);

// The run's two platform hooks, one definition per platform.

// The process's working directory as an absolute path, as the system
// reports it; empty optional when it cannot be read (on POSIX with errno
// left as the failing call set it, as collect_image_files leaves it).
std::optional<native_string> read_working_dir();

// The apply pass: hands the scanned pictures of current_dir to the desktop
// and returns the exit status; left_out, what the scan passed over, is for
// a run that found no picture to say so.
int apply_wallpaper(const native_string& current_dir,
                    const std::vector<native_string>& image_files,
                    const left_out_files& left_out);

#endif  // FOLDERWALL_COMMON_RUN_H_
