#ifndef FOLDERWALL_LINUX_NOTIFY_H_
#define FOLDERWALL_LINUX_NOTIFY_H_

#include <string>
#include <vector>

// --notify: a run that leaves the wallpaper unchanged ends with one desktop
// notification saying why, as well as the lines on standard error. Starts
// keeping the reported lines.
void notify_when_unchanged();

// For a run that sets the wallpaper and still has a line the user must see
// (--next or --random that cannot keep the folder's place, so the next run
// repeats): with --notify, its notification is then shown on success too,
// headed as a change.
void notify_even_when_changed();

// When --notify was given and status (or a quiet run that found no picture)
// means the wallpaper was not changed, shows the lines reported so far and
// the folder: folder, or the working directory when folder is nullptr.
// Waits at most a second for the daemon; without a bus or a daemon it does
// nothing else.
void notify_if_unchanged(int status, const char* folder = nullptr);

// Ends the process with status 2 after reporting reason (shown through
// printable) as a failure that left the wallpaper unchanged and notifying as
// above, for what must not return: the run's deadline, Xlib's handler for a
// lost connection. Neither is a refusal by the desktop.
[[noreturn]] void end_run_unchanged(const std::string& reason);

// The notification's body: the reasons, one a line (at most eight), each
// begun with a capital, then the folder, made printable and then escaped for
// the markup that notification daemons read.
std::string notification_body(const std::vector<std::string>& reasons,
                              const std::string& folder);

#endif  // FOLDERWALL_LINUX_NOTIFY_H_
