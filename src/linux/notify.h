#ifndef FOLDERWALL_LINUX_NOTIFY_H_
#define FOLDERWALL_LINUX_NOTIFY_H_

#include <string>
#include <vector>

// --notify: a run that leaves the wallpaper unchanged ends with one desktop
// notification saying why, as well as the lines on standard error. Starts
// keeping the reported lines.
void notify_when_unchanged();

// With --notify, the lines are shown on success too, headed as a change: a
// --next or --random run that cannot keep its place repeats the next time.
void notify_even_when_changed();

// When --notify was given and status (or a quiet run that found no picture)
// means the wallpaper was not changed, shows the lines reported so far and
// the folder: folder, or the working directory when folder is nullptr.
// Waits at most a second for the daemon; without a bus or a daemon it does
// nothing else.
void notify_if_unchanged(int status, const char* folder = nullptr);

// Org.freedesktop.Notifications.Notify with summary and body (markup), on a
// connection of its own, so that the back ends' shared one is left as it
// was; nothing when no bus or daemon is there. In the session module.
void send_notification(const char* summary, const std::string& body);

// The notification's body: the reasons, one a line (at most eight), each
// begun with a capital, then the folder, made printable and then escaped for
// the markup that notification daemons read.
std::string notification_body(const std::vector<std::string>& reasons,
                              const std::string& folder);

#endif  // FOLDERWALL_LINUX_NOTIFY_H_
