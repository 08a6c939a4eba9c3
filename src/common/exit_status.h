#ifndef FOLDERWALL_COMMON_EXIT_STATUS_H_
#define FOLDERWALL_COMMON_EXIT_STATUS_H_

// The program's exit statuses. The first four mean the same on both
// platforms; only Linux uses the last two.
constexpr int status_ok = 0;
constexpr int status_folder_unreadable = 1;
constexpr int status_all_refused = 2;  // pictures found, none could be set
constexpr int status_internal_error = 3;
constexpr int status_no_desktop =
    4;                            // pictures found, no desktop to set them on
constexpr int status_usage = 64;  // as sysexits' EX_USAGE

#endif  // FOLDERWALL_COMMON_EXIT_STATUS_H_
