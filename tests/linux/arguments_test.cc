/*
 * Tables of command lines go through parse_arguments, and the fields of the arguments struct it
 * returns are compared with each row's expectations. The program itself is not started: the text
 * for stdout and stderr is read from that struct, as is the exit status, which stays empty when
 * the run should go ahead. Parsing goes on after an error, so rows that fail still state which
 * folder, notify flag or picture choice was kept. The help text is searched for the names it must
 * mention, and the last test checks notification_body, which turns a run's reasons and folder into
 * escaped notification text.
 */
#include "linux/arguments.h"

#include <gtest/gtest.h>

#include <vector>

#include "linux/notify.h"

namespace {

// Rows with status 64 also pin what was kept: "-x -C /a --notify y" reports -x rather than y, yet
// still yields folder /a and notify true. With "-C /a -C /b" the first folder stays.
TEST(Arguments, EachCommandLineGivesItsRunOrItsStatusAndText) {
  struct row {
    std::vector<const char*> argv;  // after the program's name
    // Stands for an empty optional through value_or below, so -1 must not become a real exit
    // status.
    int status;                     // -1: the run goes ahead
    bool notify;
    // nullptr and "" are different expectations: the row with -C and an empty argument wants a
    // folder that is present but empty.
    const char* folder;      // -C's folder, nullptr for none
    const char* out_starts;  // stdout begins with it
    const char* error_line;  // stderr's line after "folderwall: "
  };
  // In the row with "\x1b[2Jb", the "[" ends the hex escape, so the argument holds the single byte
  // 0x1B followed by "[2Jb". The expected message has that byte written out as the four characters
  // \x1B.
  const row rows[] = {
      {{}, -1, false, nullptr, "", ""},
      {{"--notify"}, -1, true, nullptr, "", ""},
      {{"-C", "/p"}, -1, false, "/p", "", ""},
      {{"--notify", "-C", "/p q"}, -1, true, "/p q", "", ""},
      {{"-C", "/p", "--notify"}, -1, true, "/p", "", ""},
      {{"--notify", "--notify"}, -1, true, nullptr, "", ""},
      // The folder is taken as it is, whatever it looks like.
      {{"-C", "--notify"}, -1, false, "--notify", "", ""},
      {{"-C", "-C"}, -1, false, "-C", "", ""},
      {{"-C", ""}, -1, false, "", "", ""},
      {{"--help"},
       0,
       false,
       nullptr,
       "Usage: folderwall [--notify] [--per-monitor] [--next | --previous | "
       "--random]\n"
       "                  [FOLDER | -C FOLDER]\n"
       "       folderwall -h | --help | --version\n",
       ""},
      {{"--version"}, 0, false, nullptr, "folderwall 9.8.7\n", ""},
      {{"--help", "extra"},
       64,
       false,
       nullptr,
       "",
       "unexpected argument 'extra': --help takes no arguments"},
      {{"--version", "-C", "/p"},
       64,
       false,
       nullptr,
       "",
       "unexpected argument '-C': --version takes no arguments"},
      {{"--notify", "--help"},
       64,
       true,
       nullptr,
       "",
       "unexpected argument '--help': it stands alone"},
      // A folder on its own is -C's.
      {{"/home/u/Pictures"}, -1, false, "/home/u/Pictures", "", ""},
      {{"--notify", "p q"}, -1, true, "p q", "", ""},
      {{"-"}, -1, false, "-", "", ""},
      {{"--", "-n"}, -1, false, "-n", "", ""},
      {{"--", "--help"}, -1, false, "--help", "", ""},
      {{"/a", "/b"},
       64,
       false,
       "/a",
       "",
       "unexpected argument '/b': give one folder only"},
      {{"-C", "/a", "/b"},
       64,
       false,
       "/a",
       "",
       "unexpected argument '/b': give one folder only"},
      {{"/a", "-C", "/b"},
       64,
       false,
       "/a",
       "",
       "unexpected argument '-C': give one folder only"},
      {{"-C", "/a", "-C", "/b"},
       64,
       false,
       "/a",
       "",
       "unexpected argument '-C': give one folder only"},
      {{"-C"}, 64, false, nullptr, "", "option '-C' needs a folder: -C FOLDER"},
      {{"--notify", "-C"},
       64,
       true,
       nullptr,
       "",
       "option '-C' needs a folder: -C FOLDER"},
      // --notify counts after an error too, and the first error is the one.
      {{"-x", "-C", "/a", "--notify", "y"},
       64,
       true,
       "/a",
       "",
       "unexpected argument '-x': no such option (a folder whose name starts "
       "with '-' goes after --)"},
      {{"-n"},
       64,
       false,
       nullptr,
       "",
       "unexpected argument '-n': no such option (a folder whose name starts "
       "with '-' goes after --)"},
      {{"-\x1b[2Jb"},
       64,
       false,
       nullptr,
       "",
       "unexpected argument '-\\x1B[2Jb': no such option (a folder whose "
       "name starts with '-' goes after --)"},
      {{"-h"}, 0, false, nullptr, "Usage: folderwall [--notify]", ""},
      {{"-h", "x"},
       64,
       false,
       nullptr,
       "",
       "unexpected argument 'x': -h takes no arguments"},
      {{"/p", "-h"},
       64,
       false,
       "/p",
       "",
       "unexpected argument '-h': it stands alone"},
  };
  for (const row& r : rows) {
    std::vector<const char*> argv{"folderwall"};
    // No null pointer follows the last argument here, unlike main's argv, so the parser has to
    // stop at argc. For the lone "-C" row argc is 2 and there is no third element to read.
    argv.insert(argv.end(), r.argv.begin(), r.argv.end());
    std::string what;
    // Brackets show where each argument ends: "p q" prints as [p q], two arguments would print as
    // [p] [q], and an empty one as [].
    for (const char* arg : r.argv) what += std::string(" [") + arg + "]";
    SCOPED_TRACE("folderwall" + what);
    const arguments args =
        parse_arguments(static_cast<int>(argv.size()), argv.data(), "9.8.7");
    EXPECT_EQ(args.status.value_or(-1), r.status);
    EXPECT_EQ(args.notify, r.notify);
    // An absent folder becomes "(none)" on both sides, so no row should use that as a real folder
    // name.
    EXPECT_EQ(args.folder.value_or("(none)"), r.folder ? r.folder : "(none)");
    // rfind with position 0 can match only at the very start, so it returns 0 for a prefix and
    // npos otherwise.
    EXPECT_EQ(args.out.rfind(r.out_starts, 0), 0u) << args.out;
    // Every text begins with the empty string, so rows expecting no output need this stricter
    // check.
    if (*r.out_starts == '\0') {
      EXPECT_EQ(args.out, "");
    }
    EXPECT_EQ(args.error_line, r.error_line);
  }
}

// Repeating the same choice is accepted, while a second, different one is an error that leaves the
// first in place: "--random -C /p --next" stays random and the message names --next.
TEST(Arguments, NextPreviousAndRandomChooseThePictureOnce) {
  struct row {
    std::vector<const char*> argv;
    picture_choice choice;
    const char* error_line;
    // Rows that stop after error_line get false from this default.
    bool per_monitor = false;
  };
  // In the last row "--" turns "--per-monitor" into a folder name, so the flag must stay false.
  const row rows[] = {
      {{}, picture_choice::last, ""},
      {{"--next"}, picture_choice::next, ""},
      {{"--next", "/p"}, picture_choice::next, ""},
      {{"--notify", "--next", "-C", "/p"}, picture_choice::next, ""},
      {{"/p", "--random"}, picture_choice::random, ""},
      {{"--random", "--random"}, picture_choice::random, ""},
      {{"--previous"}, picture_choice::previous, ""},
      {{"-C", "/p", "--previous"}, picture_choice::previous, ""},
      {{"--next", "--random"},
       picture_choice::next,
       "unexpected argument '--random': give one of --next, --previous and "
       "--random"},
      {{"--random", "-C", "/p", "--next"},
       picture_choice::random,
       "unexpected argument '--next': give one of --next, --previous and "
       "--random"},
      {{"--previous", "--next"},
       picture_choice::previous,
       "unexpected argument '--next': give one of --next, --previous and "
       "--random"},
      {{"--random", "--previous"},
       picture_choice::random,
       "unexpected argument '--previous': give one of --next, --previous and "
       "--random"},
      {{"--per-monitor"}, picture_choice::last, "", true},
      {{"--per-monitor", "--next", "/p"}, picture_choice::next, "", true},
      {{"--previous", "--per-monitor"}, picture_choice::previous, "", true},
      {{"-C", "/p", "--random", "--per-monitor", "--per-monitor"},
       picture_choice::random,
       "",
       true},
      {{"--", "--per-monitor"}, picture_choice::last, "", false},
  };
  for (const row& r : rows) {
    std::vector<const char*> argv{"folderwall"};
    argv.insert(argv.end(), r.argv.begin(), r.argv.end());
    std::string what;
    for (const char* arg : r.argv) what += std::string(" [") + arg + "]";
    SCOPED_TRACE("folderwall" + what);
    const arguments args =
        parse_arguments(static_cast<int>(argv.size()), argv.data(), "1");
    EXPECT_EQ(args.choice, r.choice);
    EXPECT_EQ(args.per_monitor, r.per_monitor);
    EXPECT_EQ(args.error_line, r.error_line);
    // Presence of a status can be tied to the error line only because no row here asks for help or
    // the version, which set a status without an error.
    EXPECT_EQ(args.status.has_value(), *r.error_line != '\0');
  }
}

TEST(Arguments, HelpNamesEveryDesktopAndEveryOption) {
  const char* argv[] = {"folderwall", "--help"};
  // Read as prose: lines joined, runs of spaces as one.
  std::string help;
  // Ranging over a member of the temporary result is sound: the reference bound to the data member
  // keeps the whole object alive until the loop ends.
  for (const char c : parse_arguments(2, argv, "1").out) {
    const char shown = c == '\n' ? ' ' : c;
    // The empty test must come before back(), which needs at least one character. A line break
    // followed by indentation collapses to one space, so a phrase is found wherever the help wraps
    // it.
    if (shown != ' ' || help.empty() || help.back() != ' ') help += shown;
  }
  // Matching is by substring and minds case, and entries must use single spaces to match the
  // joined text.
  for (const char* name :
       {"GNOME",
        "Ubuntu",
        "Budgie",
        "Pantheon",
        "Unity",
        "Cinnamon",
        "MATE",
        "XFCE",
        "KDE Plasma",
        "LXQt",
        "LXDE",
        "Lubuntu",
        "sway",
        "X11",
        "i3",
        "openbox",
        "bspwm",
        "-C FOLDER",
        "--notify",
        "64 usage error",
        "FOLDER, -C FOLDER",
        "--next",
        "--previous",
        "--random",
        "--per-monitor",
        "non-ASCII first letters come after Z",
        "-h, --help",
        "the last picture in alphabetical order, ignoring case, as Windows "
        "lists the folder"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

// Each reason gets its own line with its first letter raised, and the folder comes last. Of twelve
// reasons, six are shown, then "(and 5 more)", then the twelfth: 12 - 6 - 1 = 5. Eight are shown
// in full, since shortening them would also take eight lines.
TEST(NotificationBody, ReasonsThenTheFolderPrintableThenMarkupEscaped) {
  struct row {
    const char* what;
    std::vector<std::string> reasons;
    std::string folder;
    std::string body;
  };
  // Filled before the table because the rows copy from it; the eight-line row takes its first
  // eight elements through an iterator pair.
  std::vector<std::string> many;
  for (int i = 1; i <= 12; ++i) many.push_back("line " + std::to_string(i));
  const row rows[] = {
      {"one reason",
       {"GNOME refused the wallpaper: locked"},
       "/p",
       "GNOME refused the wallpaper: locked\nFolder: /p"},
      {"markup in a name",
       {"skipped a&b <i>x</i>.png: not a picture", "none could be set"},
       "/a&b <i>",
       "Skipped a&amp;b &lt;i&gt;x&lt;/i&gt;.png: not a picture\n"
       "None could be set\nFolder: /a&amp;b &lt;i&gt;"},
      {"quotes", {"it's \"q\""}, "/", "It&apos;s &quot;q&quot;\nFolder: /"},
      // Control characters are escaped first, and their backslash is plain
      // text to the markup.
      {"control characters in the folder",
       {"r"},
       "/a\nb\x1b",
       "R\nFolder: /a\\x0Ab\\x1B"},
      {"many lines: the first six, a count and the last", many, "/p",
       "Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6\n(and 5 more)\n"
       "Line 12\nFolder: /p"},
      {"eight lines all shown",
       {many.begin(), many.begin() + 8},
       "/p",
       "Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6\nLine 7\nLine 8\n"
       "Folder: /p"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The whole body is compared, so a stray newline at the end or an ampersand escaped twice
    // fails the row.
    EXPECT_EQ(notification_body(r.reasons, r.folder), r.body);
  }
}

}  // namespace
