#ifndef FOLDERWALL_LINUX_ARGUMENTS_H_
#define FOLDERWALL_LINUX_ARGUMENTS_H_

#include <optional>
#include <string>

// What the command line asks for: folderwall [--notify] [-C FOLDER], or
// folderwall --help | --version alone.
struct arguments {
  bool notify = false;                // --notify: also tell the desktop
  std::optional<std::string> folder;  // -C FOLDER: enter it first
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
