#ifndef FOLDERWALL_LINUX_REPORT_H_
#define FOLDERWALL_LINUX_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

// Writes "folderwall: LINE" to standard error: one line per skipped picture
// and one per failure, and nothing else.
void report(const std::string& line);

// For a failure that leaves the wallpaper as it was: writes "REASON; the
// wallpaper was not changed", and keeps reason alone for the notification,
// whose summary says the rest.
void report_unchanged(const std::string& reason);

// The whole line report_unchanged writes for reason, newline included, for
// a writer that cannot call it (a signal handler's, prepared beforehand).
std::string unchanged_line(const std::string& reason);

// For a run that ends well but changes nothing because the folder holds no
// picture: one line saying so, with up to five of the names left_out (more:
// others too) and the rule pictures' names follow. found_no_picture() then
// becomes true.
void report_no_picture(const std::vector<std::string>& left_out, bool more);
bool found_no_picture();

// The rule a picture's name follows, as a person reads it.
std::string picture_name_rule();

// From now on, the report also keeps each reason, in order, for the
// notification that --notify sends when the wallpaper was not changed: the
// lines as written, but for the "wallpaper was not changed" they end with,
// and for no picture the rule as a line of its own.
void keep_reported_lines();
std::vector<std::string> reported_lines();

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
