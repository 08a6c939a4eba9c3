#ifndef FOLDERWALL_LINUX_STATE_ROTATION_H_
#define FOLDERWALL_LINUX_STATE_ROTATION_H_

#include <string>
#include <vector>

#include "linux/arguments.h"

// The run of --next and --random in the working directory: under the
// folder's lock, reads its current picture, sets the one choice gives
// (passing over pictures that cannot be shown, as a plain run does) and
// records it. Returns the exit status; folder_error as run_folderwall's.
int run_from_state(picture_choice choice, int* folder_error);

// The order --next tries the pictures in: those after current in sorted (in
// Windows' order), round to current itself; all of sorted from the first
// when current is not among them.
std::vector<std::string> next_candidates(const std::vector<std::string>& sorted,
                                         const std::string& current);

// The order --random tries them in: every picture but current in a uniformly
// random order, then current. False when the system gives no randomness.
bool random_candidates(const std::vector<std::string>& sorted,
                       const std::string& current,
                       std::vector<std::string>& candidates);

#endif  // FOLDERWALL_LINUX_STATE_ROTATION_H_
