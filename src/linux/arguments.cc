#include "linux/arguments.h"

#include <string.h>

#include "common/exit_status.h"
#include "linux/report.h"

namespace {

constexpr char usage[] =
    "Usage: folderwall [--notify] [-C FOLDER]\n"
    "       folderwall --help | --version\n"
    "Makes a picture from a folder the wallpaper of the desktop you are\n"
    "signed in to (GNOME, Ubuntu, Budgie, Pantheon, Unity, Cinnamon, MATE,\n"
    "XFCE, KDE Plasma, LXQt, LXDE, Lubuntu, sway or a bare X11 window\n"
    "manager such as i3, openbox or bspwm): the last picture in alphabetical\n"
    "order, ignoring case, as Windows lists the folder, that can be shown.\n"
    "The folder is the current one, or FOLDER.\n"
    "\n"
    "  -C FOLDER  enter FOLDER first, as 'cd FOLDER && folderwall' would\n"
    "  --notify   also show a desktop notification when the wallpaper was not\n"
    "             changed, with the reason written to standard error\n"
    "\n"
    "Exit status: 0 set (or no picture in the folder), 1 folder unreadable,\n"
    "2 no picture could be set, 3 internal error, 4 no supported desktop,\n"
    "64 usage error.\n";

// Keeps the first usage error only.
void usage_error(arguments& args, const std::string& line) {
  if (args.status) return;
  args.status = status_usage;
  args.error_line = line;
}

std::string unexpected(const char* arg, const std::string& why) {
  return "unexpected argument '" + printable(arg) + "': " + why;
}

}  // namespace

arguments parse_arguments(int argc, const char* const* argv,
                          const char* version) {
  arguments args;
  if (argc > 1 &&
      (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "--version") == 0)) {
    if (argc > 2) {
      usage_error(args, unexpected(argv[2], std::string(argv[1]) +
                                                " takes no arguments"));
    } else {
      args.status = status_ok;
      args.out = strcmp(argv[1], "--help") == 0
                     ? usage
                     : std::string("folderwall ") + version + "\n";
    }
    return args;
  }
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "--notify") == 0) {
      args.notify = true;
    } else if (strcmp(arg, "-C") == 0) {
      if (i + 1 == argc) {
        usage_error(args, "option '-C' needs a folder: -C FOLDER");
      } else if (args.folder) {
        ++i;
        usage_error(args, unexpected(arg, "give one -C FOLDER only"));
      } else {
        args.folder = argv[++i];
      }
    } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "--version") == 0) {
      usage_error(args, unexpected(arg, "it stands alone"));
    } else {
      // "folderwall ~/Pictures" must not quietly set the current folder.
      usage_error(args, unexpected(arg,
                                   "give the folder as -C FOLDER, or run it "
                                   "inside the folder"));
    }
  }
  return args;
}
