#ifndef FOLDERWALL_LINUX_REPORT_H_
#define FOLDERWALL_LINUX_REPORT_H_

#include <string>
#include <string_view>

// Writes "folderwall: LINE" to standard error: one line per skipped picture
// and one per failure, and nothing else.
void report(const std::string& line);

// Ends the process with status 2 after reporting that desktop refused the
// wallpaper, for callbacks that must not return (Xlib's handler for a lost
// connection).
[[noreturn]] void end_run_as_refused(const char* desktop, const char* why);

// text made safe for a terminal: invalid UTF-8 bytes, control characters
// and backslashes are written as escapes, so a hostile name cannot move the
// cursor or hide itself.
std::string printable(std::string_view text);

#endif  // FOLDERWALL_LINUX_REPORT_H_
