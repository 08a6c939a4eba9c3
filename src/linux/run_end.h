#ifndef FOLDERWALL_LINUX_RUN_END_H_
#define FOLDERWALL_LINUX_RUN_END_H_

#include <string>

// Ends the process with status 2 after reporting reason (shown through
// printable) as a failure that left the wallpaper unchanged and notifying as
// notify_if_unchanged does, for what must not return: the run's deadline,
// Xlib's handler for a lost connection. Neither is a refusal by the desktop.
[[noreturn]] void end_run_unchanged(const std::string& reason);

// The run's deadline (support/deadline.h), ending the run as above.
void enable_run_deadline(bool notifying);

#endif  // FOLDERWALL_LINUX_RUN_END_H_
