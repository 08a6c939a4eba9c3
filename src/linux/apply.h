#ifndef FOLDERWALL_LINUX_APPLY_H_
#define FOLDERWALL_LINUX_APPLY_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/image_scan.h"

// The apply pass over candidates, pictures of current_dir in the order they
// get their turn: the first that passes the check and that the desktop takes
// is the only change made, and its name goes into chosen when given. Returns
// the exit status. left_out is as apply_wallpaper's.
int apply_first_showable(const std::string& current_dir,
                         const std::vector<std::string_view>& candidates,
                         const left_out_files& left_out, std::string* chosen);

#endif  // FOLDERWALL_LINUX_APPLY_H_
