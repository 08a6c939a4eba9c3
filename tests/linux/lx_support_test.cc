// The pieces the LXQt and LXDE back ends read the desktops' own files with:
// QSettings values as pcmanfm-qt 1.2.1 (Qt 5) and 2.1 (Qt 6) wrote them, and
// profile options on the command lines pcmanfm and pcmanfm-qt are started with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/test_support.h"
#include "linux/support/process_args.h"
#include "linux/support/qt_settings.h"
#include "picture_support.h"

namespace {

// Each row checks both the verdict and the decoded text. A \x escape takes all the hex digits that
// follow: \x100 is one character, \x1x ends at the second x, and a literal 1 after \xe9 has to be
// written \x31. Surrogates must come as a pair: \xd83d\xde00 gives 0x10000 + (0x3d << 10) + 0x200
// = 0x1f600, the emoji, while either half alone is refused. Raw bytes are read as UTF-8 if they
// are valid, otherwise as Latin-1.
TEST(QtSettingsValue, DecodesWhatPcmanfmQtWrote) {
  struct row {
    const char* what;
    std::string raw;  // as in settings.conf, after "Wallpaper="
    // False where the text is not one readable string; value is then left empty in the row and not
    // compared.
    bool ok;
    std::string value;
  };
  // The first rows are the lines pcmanfm-qt 1.2.1 saved for these names.
  const row rows[] = {
      {"plain", "/p/a b.png", true, "/p/a b.png"},
      {"quote", R"(/p/a\"q.png)", true, "/p/a\"q.png"},
      {"backslash", R"(/p/back\\slash.png)", true, "/p/back\\slash.png"},
      {"newline", R"(/p/new\nline.png)", true, "/p/new\nline.png"},
      {"tab", R"(/p/tab\there.png)", true, "/p/tab\there.png"},
      {"CJK as UTF-16", R"(/p/\x4e2d\x6587.png)", true, "/p/中文.png"},
      {"emoji as a surrogate pair", R"(/p/e\xd83d\xde00.png)", true,
       "/p/e😀.png"},
      {"; and = quoted", R"("/p/semi;eq=.png")", true, "/p/semi;eq=.png"},
      {", quoted", R"("/p/comma,.png")", true, "/p/comma,.png"},
      {"hex digit after an escape, escaped too", R"(/p/\xe9\x31.png)", true,
       "/p/é1.png"},
      {"control character, then a letter", R"(/p/\x1x.png)", true,
       "/p/\x01x.png"},
      {"control character, then a hex letter", R"(/p/\x1b\x63.png)", true,
       "/p/\x1b"
       "c.png"},
      {"DEL", R"(/p/del\x7f.png)", true, "/p/del\x7f.png"},
      {"Latin-1 range", R"(/p/\xff.png)", true, "/p/ÿ.png"},
      {"three hex digits", R"(/p/\x100.png)", true, "/p/Ā.png"},
      {"$ and % as they are", "/p/$HOME 100%.png", true, "/p/$HOME 100%.png"},
      // What pcmanfm-qt 2.1 (Qt 6) saved: non-ASCII raw, in UTF-8.
      {"CJK and emoji raw", "/p/\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80.png",
       true, "/p/中文 😀.png"},
      {"U+0080, no-break space and U+2028 raw",
       "/p/\xc2\x80\xc2\xa0\xe2\x80\xa8.png", true,
       "/p/\u0080\u00a0\u2028.png"},
      {"raw UTF-8 beside a control escape",
       R"(/p/\x1b\x63)"
       "\xc3\xa9.png",
       true,
       "/p/\x1b"
       "cé.png"},
      {"quoted, raw UTF-8 and a comma", "\"/p/\xc3\xa9 a,b.png\"", true,
       "/p/é a,b.png"},
      {"a cut UTF-8 sequence read as Latin-1", "a\xe4\xb8", true, "aä¸"},
      // What QSettings' reader does beyond that.
      {"edge spaces kept in quotes", R"(" edge ")", true, " edge "},
      {"edge spaces dropped outside quotes", "  plain  ", true, "plain"},
      {"escaped space kept at the end", R"(a\x20)", true, "a "},
      {"quoted part inside", R"(a" ; "b)", true, "a ; b"},
      {"octal escape", R"(\101)", true, "A"},
      {"unknown escape dropped", R"(a\qb)", true, "ab"},
      {"raw byte read as Latin-1", "caf\xe9", true, "café"},
      {"comment after ;", "abc ;comment", true, "abc"},
      {"empty", "", true, ""},
      {"unquoted comma makes a list", "a,b", false, ""},
      {"lone high surrogate", R"(\xd83d.png)", false, ""},
      {"lone low surrogate", R"(\xde00)", false, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Starts as something no row expects, so the "empty" row passes only if the decoder really
    // writes an empty string.
    std::string value = "unchanged";
    EXPECT_EQ(decode_qt_settings_value(r.raw, value), r.ok);
    if (r.ok) {
      EXPECT_EQ(value, r.value);
    }
  }
}

TEST(QtSettingsFile, FindsTheKeyInItsGroupOnly) {
  const std::string dir = make_temp_dir();
  const std::string path = dir + "/settings.conf";
  // Each line sets a trap: the same key in an earlier group, CR LF ends that must not stay in the
  // value, a longer key starting with Wallpaper, spaces around the equals sign, and a semicolon
  // that starts no comment because it is in quotes.
  write_bytes(path,
              "[Other]\r\n"
              "Wallpaper=/wrong.png\r\n"
              "[Desktop]\n"
              "WallpaperDialogSize=@Size(700 500)\n"
              "Wallpaper = \"/right;one.png\"\n"
              "List=a, b\n");
  std::string value;
  std::string why;
  EXPECT_TRUE(read_qt_settings_string(path, "Desktop", "Wallpaper", value, why))
      << why;
  EXPECT_EQ(value, "/right;one.png");
  EXPECT_TRUE(read_qt_settings_string(path, "Other", "Wallpaper", value, why));
  EXPECT_EQ(value, "/wrong.png") << "CR LF line ends";

  // The three ways to fail each have their own reason: the key is missing from the group, the
  // value is a list, or the file cannot be read. The exact text is checked, so rewording a message
  // means changing it here too.
  EXPECT_FALSE(read_qt_settings_string(path, "Desktop", "Mode", value, why));
  EXPECT_EQ(why, "no Mode in [Desktop] of " + path);
  EXPECT_FALSE(read_qt_settings_string(path, "Desktop", "List", value, why));
  EXPECT_EQ(why, "List in " + path + " is not one readable string");
  EXPECT_FALSE(
      read_qt_settings_string(dir + "/none", "Desktop", "Mode", value, why));
  EXPECT_EQ(why, "cannot read " + dir + "/none");
  remove_tree(dir);
}

// Both spellings of the option count, and the later one wins: --profile=a followed by -p b gives
// b. Reading starts after args[0] and stops at a bare --, and a longer name such as --profiles is
// no match.
TEST(OptionValue, ReadsTheProfileAsQtAndGLibParseIt) {
  struct row {
    const char* what;
    std::vector<std::string> args;
    std::string profile;
  };
  const row rows[] = {
      {"LXQt's autostart",
       {"pcmanfm-qt", "--desktop", "--profile=lxqt"},
       "lxqt"},
      {"LXDE's session", {"pcmanfm", "--desktop", "--profile", "LXDE"}, "LXDE"},
      {"short, apart", {"pcmanfm", "-p", "LXDE", "--desktop"}, "LXDE"},
      {"short, joined", {"pcmanfm", "-pLubuntu"}, "Lubuntu"},
      {"none given", {"pcmanfm-qt", "--desktop"}, "default"},
      {"the last one wins", {"x", "--profile=a", "-p", "b"}, "b"},
      {"nothing after --", {"x", "--", "--profile=a"}, "default"},
      {"no value at the end", {"x", "--profile"}, "default"},
      {"argv[0] is not an option", {"--profile=a"}, "default"},
      {"a longer option", {"x", "--profiles=a", "--profile-x", "b"}, "default"},
  };
  // The fallback passed in is "default", so a row expecting that word shows that no option was
  // taken from its arguments.
  for (const row& r : rows) {
    EXPECT_EQ(option_value(r.args, "profile", 'p', "default"), r.profile)
        << r.what;
  }
}

// The test's own process is the one whose arguments are sure to be readable, so it needs no helper
// program.
TEST(ProcessArgs, ReadsThisProcesssOwnCommandLine) {
  std::vector<std::string> args;
  std::string why;
  ASSERT_TRUE(process_args(static_cast<unsigned long>(getpid()), args, why))
      << why;
  // Stops the test here if the list is empty, because the next line indexes args[0].
  ASSERT_FALSE(args.empty());
  // Ties the test to its binary's name: the path it is started by must contain folderwall_tests.
  EXPECT_NE(args[0].find("folderwall_tests"), std::string::npos) << args[0];
  // Linux has no /proc/0, so this read fails every time and the reason can be compared word for
  // word.
  EXPECT_FALSE(process_args(0, args, why));
  EXPECT_EQ(why,
            "cannot read the command line of process 0 from /proc/0/cmdline");
}

}  // namespace
