/*
 * Turns the command line into an arguments value that either describes a run or carries a status
 * that ends the program at once. A help or version request is settled first, by looking at the
 * first argument alone; otherwise one loop walks the arguments from left to right. The helpers
 * that take a folder or a choice report conflicts through usage_error, which fills in the status
 * and the error line. Nothing is printed and no folder is opened here: the caller acts on the
 * result.
 */
#include "linux/arguments.h"

#include <string.h>

#include "common/exit_status.h"
#include "linux/report.h"

namespace {

// Plain text that nothing ties to the parser, so an option added or changed in the loop below has
// to be changed here too.
constexpr char usage[] =
    "Usage: folderwall [--notify] [--per-monitor] [--next | --previous | "
    "--random]\n"
    "                  [FOLDER | -C FOLDER]\n"
    "       folderwall -h | --help | --version\n"
    "Makes a picture from a folder the wallpaper of the desktop you are\n"
    "signed in to (GNOME, Ubuntu, Budgie, Pantheon, Unity, Cinnamon, MATE,\n"
    "XFCE, KDE Plasma, LXQt, LXDE, Lubuntu, sway or a bare X11 window\n"
    "manager such as i3, openbox or bspwm): the last picture in alphabetical\n"
    "order, ignoring case, as Windows lists the folder, that can be shown.\n"
    "Accented and other non-ASCII first letters come after Z.\n"
    "The folder is the current one, or FOLDER.\n"
    "\n"
    "  FOLDER, -C FOLDER  enter FOLDER first, as 'cd FOLDER && folderwall'\n"
    "             would: 'folderwall ~/Pictures' is 'folderwall -C "
    "~/Pictures'\n"
    "  --next     set the picture after the one folderwall last set from this\n"
    "             folder (by --next, --previous or --random), after the last\n"
    "             the first\n"
    "  --previous set the picture before that one, before the first the last\n"
    "  --random   set a picture chosen at random, other than the current one\n"
    "  --per-monitor  a picture on each monitor: the last ones in the folder,\n"
    "             the leftmost monitor the earliest; with --next, --previous\n"
    "             or --random the ones after, before or at random. A desktop\n"
    "             that shows one picture on every monitor gets the one "
    "picture\n"
    "  --notify   also show a desktop notification when the wallpaper was not\n"
    "             changed, with the reason written to standard error\n"
    "  -h, --help show this text\n"
    "\n"
    "--next, --previous and --random keep the folder's current picture in\n"
    "$XDG_STATE_HOME/folderwall/ (~/.local/state/folderwall/).\n"
    "\n"
    "Exit status: 0 set (or no picture in the folder), 1 folder unreadable,\n"
    "2 no picture could be set, 3 internal error, 4 no supported desktop,\n"
    "64 usage error.\n";

// Keeps the first usage error only.
void usage_error(arguments& args, const std::string& line) {
  // The status doubles as the mark that an error was already recorded. Parsing goes on after this
  // return, so later errors arrive here and are dropped.
  if (args.status) return;
  args.status = status_usage;
  args.error_line = line;
}

std::string unexpected(const char* arg, const std::string& why) {
  return "unexpected argument '" + printable(arg) + "': " + why;
}

bool is_help(const char* arg) {
  return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0;
}

// The folder, once, whether given as FOLDER or as -C FOLDER.
void take_folder(arguments& args, const char* arg, const char* folder) {
  // Tests whether a folder was given, not its text, so even the same folder named twice is an
  // error.
  if (args.folder) {
    usage_error(args, unexpected(arg, "give one folder only"));
  } else {
    args.folder = folder;
  }
}

void take_choice(arguments& args, const char* arg, picture_choice choice) {
  // The value last means that no choice has been made yet, as no option sets it. Repeating an
  // option is harmless: --next --next passes, while --next --random is an error and leaves the
  // choice at next.
  if (args.choice != picture_choice::last && args.choice != choice) {
    usage_error(args,
                unexpected(arg, "give one of --next, --previous and --random"));
  } else {
    args.choice = choice;
  }
}

}  // namespace

arguments parse_arguments(int argc, const char* const* argv,
                          const char* version) {
  arguments args;
  // Checking argc first keeps argv[1] from being read when there are no arguments.
  if (argc > 1 && (is_help(argv[1]) || strcmp(argv[1], "--version") == 0)) {
    if (argc > 2) {
      usage_error(args, unexpected(argv[2], std::string(argv[1]) +
                                                " takes no arguments"));
    } else {
      args.status = status_ok;
      args.out = is_help(argv[1]) ? usage
                                  : std::string("folderwall ") + version + "\n";
    }
    return args;
  }
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone '-' and an empty argument count as folders, not options. Reading arg[1] is within
    // bounds because arg[0] is known to be '-' by then.
    if (options_ended || arg[0] != '-' || arg[1] == '\0') {
      take_folder(args, arg, arg);
    } else if (strcmp(arg, "--") == 0) {
      // From here on everything is a folder, even --help or a second --.
      options_ended = true;
    } else if (strcmp(arg, "--notify") == 0) {
      args.notify = true;
    } else if (strcmp(arg, "--next") == 0) {
      take_choice(args, arg, picture_choice::next);
    } else if (strcmp(arg, "--previous") == 0) {
      take_choice(args, arg, picture_choice::previous);
    } else if (strcmp(arg, "--per-monitor") == 0) {
      args.per_monitor = true;
    } else if (strcmp(arg, "--random") == 0) {
      take_choice(args, arg, picture_choice::random);
    } else if (strcmp(arg, "-C") == 0) {
      if (i + 1 == argc) {
        usage_error(args, "option '-C' needs a folder: -C FOLDER");
      } else {
        // The value is taken whatever it looks like: -C --next names a folder called --next. An
        // error quotes -C, not the value.
        take_folder(args, arg, argv[i + 1]);
        // Skips the value even when it was refused, or it would be parsed again as an argument of
        // its own.
        ++i;
      }
    } else if (is_help(arg) || strcmp(arg, "--version") == 0) {
      // Reached only when an earlier argument came first, as in --next --help.
      usage_error(args, unexpected(arg, "it stands alone"));
    } else {
      usage_error(args, unexpected(arg,
                                   "no such option (a folder whose name "
                                   "starts with '-' goes after --)"));
    }
  }
  // With no error the status is still empty, which tells the caller to go ahead with the run.
  return args;
}
