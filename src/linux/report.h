#ifndef FOLDERWALL_LINUX_REPORT_H_
#define FOLDERWALL_LINUX_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

// Writes "folderwall: LINE" to standard error: one line per skipped picture
// and one per failure, and nothing else.
void report(const std::string& line);

// From now on, report also keeps each line, in order, for the notification
// that --notify sends when the wallpaper was not changed.
void keep_reported_lines();
std::vector<std::string> reported_lines();

// For a run that ends well but changes nothing (no picture in the folder):
// standard error stays silent, but line is kept as the notification's reason
// and quietly_unchanged() becomes true.
void report_quietly_unchanged(const std::string& line);
bool quietly_unchanged();

// Ends the process with status 2 after reporting that desktop refused the
// wallpaper (why shown through printable), for callbacks that must not
// return (Xlib's handler for a lost connection).
[[noreturn]] void end_run_as_refused(const char* desktop, const char* why);

// text made safe for a terminal: invalid UTF-8 bytes, control characters,
// Unicode's format characters (bidi overrides and isolates, zero-width
// marks) and backslashes are written as escapes, so a hostile name cannot
// move the cursor, reorder the line or hide itself.
std::string printable(std::string_view text);

// Reports one GLib or dconf warning as the program's own line, or keeps it
// while a held_warnings lives. GLib may call it from any thread.
void log_warning(const char* domain, const char* message);

// While one lives, log_warning keeps warnings here instead of printing them:
// a back end whose library warns while it sets (dconf's "failed to commit")
// gives them as part of its refusal, so that a refusal stays one line. On
// success they are dropped: the read-back proved the change.
struct held_warnings {
  held_warnings();
  ~held_warnings();
  held_warnings(const held_warnings&) = delete;
  held_warnings& operator=(const held_warnings&) = delete;

  // The warnings kept so far, printable and joined by "; "; empty if none.
  std::string text() const;
};

#endif  // FOLDERWALL_LINUX_REPORT_H_
