#ifndef FOLDERWALL_LINUX_STATE_ROTATION_H_
#define FOLDERWALL_LINUX_STATE_ROTATION_H_

#include "linux/arguments.h"

// The run of --next, --previous and --random in the working directory:
// under the folder's lock, reads its current picture, sets the one choice
// gives (passing over pictures that cannot be shown, as a plain run does)
// and records it. With per_monitor, a picture for each monitor where the
// desktop shows one each (a plain choice then keeps no place). Returns the
// exit status; folder_error as run_folderwall's.
int run_from_state(picture_choice choice, bool per_monitor, int* folder_error);

#endif  // FOLDERWALL_LINUX_STATE_ROTATION_H_
