#ifndef FOLDERWALL_LINUX_APPLY_H_
#define FOLDERWALL_LINUX_APPLY_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/image_scan.h"
#include "linux/monitor_group.h"

// The apply pass over candidates, pictures of current_dir in the order they
// get their turn: the first that passes the check and that the desktop takes
// is the only change made, and its name goes into chosen when given. Returns
// the exit status. left_out is as apply_wallpaper's.
int apply_first_showable(const std::string& current_dir,
                         const std::vector<std::string_view>& candidates,
                         const left_out_files& left_out, std::string* chosen);

// The apply pass of a run that gives each monitor of the session's desktop
// (one with list_monitors) its own picture of sorted, chosen by request
// (its choice and the folder's place): one change of the desktop, status 0
// only when every monitor shows its picture. What each then shows goes into
// after when given; before is what the folder's record says they showed.
int apply_per_monitor(const std::string& current_dir,
                      const std::vector<std::string>& sorted,
                      group_request request, const monitor_pictures& before,
                      monitor_pictures* after, const left_out_files& left_out);

#endif  // FOLDERWALL_LINUX_APPLY_H_
