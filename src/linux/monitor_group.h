#ifndef FOLDERWALL_LINUX_MONITOR_GROUP_H_
#define FOLDERWALL_LINUX_MONITOR_GROUP_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "linux/arguments.h"

// What each monitor shows, by the desktop's name for it, leftmost first.
using monitor_pictures = std::vector<std::pair<std::string, std::string>>;

// What a run that gives each monitor its own picture starts from.
struct group_request {
  picture_choice choice = picture_choice::last;
  size_t monitors = 1;
  // The picture set last from the folder (the rightmost monitor's), "" for
  // none: --next goes on after it.
  std::string place;
  // The leftmost monitor's picture of that group, "" when only the place is
  // known: --previous goes back from it.
  std::string first;
  // For --random, what each monitor showed before ("" for nothing known),
  // and the pictures' indices in a random order.
  std::vector<std::string> shown;
  std::vector<size_t> random_order;
};

// Chooses a picture of sorted (in Windows' order) for each monitor, leftmost
// first: the last showable ones in order, or those after, before or at
// random by choice; fewer than the monitors repeat from the first of them.
// usable(i) says whether sorted[i] can be shown. Empty when none can.
std::vector<size_t> choose_group(const std::vector<std::string>& sorted,
                                 const group_request& request,
                                 const std::function<bool(size_t)>& usable);

#endif  // FOLDERWALL_LINUX_MONITOR_GROUP_H_
