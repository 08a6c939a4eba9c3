#ifndef FOLDERWALL_LINUX_ARGUMENTS_H_
#define FOLDERWALL_LINUX_ARGUMENTS_H_

#include <optional>
#include <string>

// Which picture of the folder a run sets.
enum class picture_choice {
  last,      // the last showable one (no option)
  next,      // --next: the one after the folder's current one, in a circle
  previous,  // --previous: the one before it, in the same circle
  random,    // --random: any showable one but the current one
};

// What the command line asks for: folderwall [--notify] [--per-monitor]
// [--next | --previous | --random] [FOLDER | -C FOLDER], or folderwall -h |
// --help | --version alone.
struct arguments {
  bool notify = false;  // --notify: also tell the desktop
  picture_choice choice = picture_choice::last;
  bool per_monitor = false;  // --per-monitor: a picture on each monitor
  std::optional<std::string> folder;  // FOLDER or -C FOLDER: enter it first
  // Set when the command line asks for no run: end at once with this status
  // after writing out to standard output and, for a usage error, the line
  // error_line (without "folderwall: ") to standard error.
  std::optional<int> status;
  std::string out;
  std::string error_line;
};

// Reads argv to the end, so that --notify counts wherever it stands even on
// a usage error; the first error found is the one reported. version is the
// program's own, for --version.
arguments parse_arguments(int argc, const char* const* argv,
                          const char* version);

#endif  // FOLDERWALL_LINUX_ARGUMENTS_H_
