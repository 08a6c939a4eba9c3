#include "linux/apply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/exit_status.h"
#include "common/run.h"
#include "common/run_fixture.h"
#include "linux/desktop.h"
#include "linux/report.h"
#include "picture_support.h"
#include "recording_desktop.h"

namespace {

// What a row puts under a name.
enum class content { picture, text, empty, cut_in_header };

class LinuxApply : public RunSequence {
 protected:
  // Tests install lambdas that refer to their own locals, which are gone once the body ends, so
  // the hooks must be replaced before another test's run calls them. The base class then leaves
  // and removes the folder.
  void TearDown() override {
    recorded_session = &recording_desktop;
    recording_cannot_take = [](const std::string&) { return false; };
    recorder_skips = [](const std::string&) { return false; };
    recorder_accepts = [](const std::string&) { return true; };
    RunSequence::TearDown();
  }

  // Writes the given names and removes nothing, so a test that needs only these files must empty
  // the folder first.
  void fill(const std::map<std::string, content>& files) {
    for (const auto& [name, kind] : files) {
      const std::string path = join(dir_, name);
      switch (kind) {
        case content::picture:
          make_picture(path, 0x208040);
          break;
        case content::text:
          make_broken_picture(path, broken_picture::text);
          break;
        case content::empty:
          make_broken_picture(path, broken_picture::empty);
          break;
        case content::cut_in_header:
          make_broken_picture(path, broken_picture::cut_in_header);
          break;
      }
    }
  }

  // The call the run must make: the last of the row's candidates as Windows
  // lists the folder, or none.
  std::vector<std::string> expected_call(
      const std::set<std::string>& candidates) {
    // The order is read from the real folder, so the files must already be in place when this is
    // called. Without candidates the result is an empty list, which equals recorded_paths after a
    // run that made no call.
    const std::string name = last_listed(dir_, candidates);
    if (name.empty()) return {};
    // Uses working_dir() rather than dir_, because the run builds its paths from the directory as
    // the system reports it, which may be spelled differently if a link leads to it.
    return {working_dir() + "/" + name};
  }
};

TEST_F(LinuxApply, ChoosesTheLastShowablePictureAndMakesOneChange) {
  struct row {
    const char* what;
    std::map<std::string, content> files;
    std::set<std::string> candidates;  // the names it may choose
    int status;
    std::function<bool(const std::string&)> cannot_take =
        [](const std::string&) { return false; };
  };
  // A folder without picture names ends in status_ok, but one with picture names and nothing
  // showable ends in status_all_refused. z.txt holds a real picture, so its name alone keeps it
  // out. Several candidates are listed because the listing order decides which of them is last.
  const row rows[] = {
      {"no picture", {{"notes.txt", content::text}}, {}, status_ok},
      {"one picture", {{"sea.png", content::picture}}, {"sea.png"}, status_ok},
      {"several pictures",
       {{"a.png", content::picture},
        {"b.png", content::picture},
        {"c d.png", content::picture},
        {"e.PNG", content::picture}},
       {"a.png", "b.png", "c d.png", "e.PNG"},
       status_ok},
      {"broken ones and a non-UTF-8 name are skipped",
       {{"a.png", content::picture},
        {"notes.png", content::text},
        {"empty.jpg", content::empty},
        {"cut.png", content::cut_in_header},
        {"bad \xff name.png", content::picture},
        {"b.png", content::picture},
        {"z.txt", content::picture}},
       {"a.png", "b.png"},
       status_ok},
      {"nothing showable",
       {{"notes.png", content::text},
        {"empty.jpg", content::empty},
        {"bad \xff.png", content::picture}},
       {},
       status_all_refused},
      {"names the desktop cannot take are skipped",
       {{"a.png", content::picture},
        {"b.png", content::picture},
        {"c-x.png", content::picture},
        {"d-x.png", content::picture}},
       {"a.png", "b.png"},
       status_ok,
       [](const std::string& path) { return path.find("-x") != path.npos; }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    remove_tree(dir_);
    make_dir(dir_);
    // The process still stands in the folder just deleted; the new one has the same path but must
    // be entered again, or the run would scan the old one.
    change_dir(dir_);
    fill(r.files);
    // Set for each row, so that the "-x" rule of one row cannot carry over to another.
    recording_cannot_take = r.cannot_take;
    recorded_paths.clear();
    // The capture must be ended by GetCapturedStderr before another begins, since GoogleTest
    // allows one stderr capture at a time.
    testing::internal::CaptureStderr();

    EXPECT_EQ(run_folderwall(), r.status);

    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(recorded_paths, expected_call(r.candidates));
    // Which skipped names get a line depends on the listing order, so the output is searched for a
    // phrase instead of being compared whole.
    if (r.status == status_ok) {
      // Lines only for what was skipped after the chosen picture.
      EXPECT_EQ(errors.find("refused"), std::string::npos) << errors;
    } else {
      EXPECT_NE(errors.find("no picture in this folder could be set"),
                std::string::npos)
          << errors;
    }
  }
}

TEST_F(LinuxApply, SaysWhyEachPictureWasSkipped) {
  // Named so that they sort last whatever the listing order: alone in the
  // folder but for one good picture, each is skipped before it is reached.
  struct row {
    const char* name;
    content kind;
    const char* line;
  };
  // The last name holds an escape byte as well as a byte that is not valid UTF-8. The line must
  // show both as text, \x1B and \xFF, so that the message itself cannot drive the terminal.
  const row rows[] = {
      {"notes.png", content::text,
       "folderwall: skipped notes.png: not a picture that can be shown\n"},
      {"empty.jpg", content::empty,
       "folderwall: skipped empty.jpg: not a picture that can be shown\n"},
      {"cut.png", content::cut_in_header,
       "folderwall: skipped cut.png: not a picture that can be shown\n"},
      {"\x1b[2Jbad\xff.png", content::picture,
       "folderwall: skipped \\x1B[2Jbad\\xFF.png: its name is not valid "
       "UTF-8\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    remove_tree(dir_);
    make_dir(dir_);
    change_dir(dir_);
    // This is the folder's only file, so its line comes first whatever the listing order, and the
    // run has nothing left to set.
    fill({{r.name, r.kind}});
    recorded_paths.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_folderwall(), status_all_refused);
    const std::string errors = testing::internal::GetCapturedStderr();
    // Keeps the first line with its newline. Without a newline, npos + 1 wraps to 0 and the text
    // becomes empty, so the comparison fails instead of reading out of range.
    EXPECT_EQ(errors.substr(0, errors.find('\n') + 1), r.line);
    EXPECT_TRUE(recorded_paths.empty());
  }
}

// One line, status 0, no desktop asked; the names left out are the first
// five regular files of the folder's own listing that the rule passes over.
TEST_F(LinuxApply, AFolderWithoutAPictureSaysSoAndNamesWhatItLeftOut) {
  // Follows the names left out and comes before any advice; it is expected only when at least one
  // file was left out.
  const std::string rule =
      " (pictures end in .jpg .jpeg .png .gif .bmp .tiff .webp .avif .heic "
      ".heif .jxl, written all "
      "in lower or all in upper case)";
  struct row {
    const char* what;
    std::vector<std::string> files;  // plain files
    std::vector<std::string> dirs;   // folders, named like pictures or not
    std::vector<std::string> links_to_files, links_to_dirs;
    std::string advice = "";  // after the rule
  };
  // The row with three SVGs leaves its advice empty, because the order of the names in that
  // sentence is known only after listing the folder. The seven text files exceed the limit of five
  // names, while the rows with folders and links check what counts as a file.
  const row rows[] = {
      {"an SVG: convert it",
       {"logo.svg", "notes.txt"},
       {},
       {},
       {},
       "; to use logo.svg, convert it to PNG: folderwall takes no SVG"},
      {"SVGs in either case and compressed",
       {"a.SVG", "b.svgz", "c.Svg"},
       {},
       {},
       {},
       ""},
      {"a folder named like an SVG is no SVG",
       {"x.txt"},
       {"dir.svg"},
       {},
       {},
       ""},
      {"empty", {}, {}, {}, {}},
      {"only folders", {}, {"sub", "folder.png"}, {}, {"link.jpg"}},
      {"mixed case and other extensions",
       {"Photo.Jpg", "scan.tif", "\x1b[2J.txt"},
       {"sub"},
       {},
       {}},
      {"more than five",
       {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt", "6.txt", "7.txt"},
       {},
       {},
       {}},
      {"links to a file count, links to a folder do not",
       {"notes.txt"},
       {"sub"},
       {"to-notes"},
       {"to-sub"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    remove_tree(dir_);
    make_dir(dir_);
    change_dir(dir_);
    // One byte is enough, since these files are judged by name and kind and their content plays no
    // part.
    for (const std::string& name : r.files) write_bytes(join(dir_, name), "x");
    for (const std::string& name : r.dirs) make_dir(join(dir_, name));
    for (const std::string& name : r.links_to_files) {
      // Links point at the row's first file, so a row with links_to_files must list at least one
      // file; front() on an empty vector is undefined.
      make_symlink(join(dir_, r.files.front()), join(dir_, name));
    }
    for (const std::string& name : r.links_to_dirs) {
      // A row with links_to_dirs must also have "sub" among its dirs, or the link would be broken
      // instead of leading to a folder.
      make_symlink(join(dir_, "sub"), join(dir_, name));
    }
    std::vector<std::string> left_out;
    // Walks the folder's own listing because the message names files in that order; folders and
    // links to folders fall out here.
    for (const std::string& name : list_dir(dir_)) {
      const auto is = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), name) != names.end();
      };
      if (is(r.files) || is(r.links_to_files)) left_out.push_back(name);
    }
    std::string expected =
        "folderwall: no picture in this folder, so the wallpaper was not "
        "changed";
    if (!left_out.empty()) {
      expected += "; left out: ";
      for (size_t i = 0; i < left_out.size() && i < 5; ++i) {
        // Names go through printable as in the program's line, so the file that starts with an
        // escape byte is expected as \x1B[2J.txt.
        expected += (i ? ", " : "") + printable(left_out[i]);
      }
      // Seven files give five names and " and more"; exactly five would give the names alone.
      if (left_out.size() > 5) expected += " and more";
      expected += rule + r.advice;
      // Finds the row by its description, so the two strings must be changed together.
      if (std::string(r.what) == "SVGs in either case and compressed") {
        // In listing order, whatever that is.
        std::vector<std::string> svgs;
        // This row has three files, each an SVG, so left_out supplies the three entries indexed
        // below.
        for (const std::string& name : left_out) svgs.push_back(name);
        expected += "; to use " + svgs[0] + ", " + svgs[1] + " and " + svgs[2] +
                    ", convert them to PNG: folderwall takes no SVG";
      }
    }
    recorded_paths.clear();
    testing::internal::CaptureStderr();
    // A folder without pictures is not a failure, so the status stays status_ok although a line is
    // printed.
    EXPECT_EQ(run_folderwall(), status_ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected + "\n");
    EXPECT_TRUE(recorded_paths.empty());
  }
}

// A refusal is the desktop's answer to the change itself, unlike a picture it cannot use, so the
// run must not go on to the other file.
TEST_F(LinuxApply, ARefusalStopsTheRunWithoutTryingAnotherPicture) {
  fill({{"a.png", content::picture}, {"b.png", content::picture}});
  recorder_accepts = [](const std::string&) { return false; };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_folderwall(), status_all_refused);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "folderwall: Recorder refused the wallpaper: the stand-in said "
            "no\n");
  // One call, though a second picture was available; which of the two was handed over depends on
  // the listing and is not checked.
  EXPECT_EQ(recorded_paths.size(), 1u);
}

TEST_F(LinuxApply, APictureTheDesktopCannotUseGivesTheOneBeforeItsTurn) {
  fill({{"a.png", content::picture}, {"b.png", content::picture}});
  // The run works from the end of this listing, so listed.back() is handed over first and
  // listed.front() is the fallback.
  const std::vector<std::string> listed = windows_listing(dir_);
  const std::string first = working_dir() + "/" + listed.front();
  const std::string last = working_dir() + "/" + listed.back();
  recorder_accepts = [&](const std::string& path) { return path == first; };
  // For the last picture both hooks are negative: it is skipped and also not accepted. The
  // expected line is the skip, so a skip must win over a refusal, which would have ended the run.
  recorder_skips = [&](const std::string& path) { return path == last; };
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_folderwall(), status_ok);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "folderwall: skipped " + listed.back() +
                ": the stand-in cannot use it\n");
  // Both calls are recorded in order, including the one that ended in a skip.
  EXPECT_EQ(recorded_paths, (std::vector<std::string>{last, first}));
}

// The apply pass for a desktop with two monitors, "left" and "right": each
// row's pictures a.png to e.png, what the stand-in does with some, and the
// groups it must be handed, in order.
TEST_F(LinuxApply, EachMonitorsPictureIsCheckedAndOneUnusableIsReplaced) {
  struct row {
    const char* what;
    std::map<std::string, content> broken;  // the others are pictures
    std::set<std::string> skipped_by_desktop;
    std::set<std::string> cannot_take;
    std::string refused;
    // The first letter is the picture for the left monitor and the second the one for the right.
    std::vector<std::string> groups;  // each "x y", in call order
    int status;
    std::string err;
    std::string after;  // monitor=picture, leftmost first
  };
  // Pictures are taken from the end of the list: e goes right and d left. If d drops out, c takes
  // its place, so "d e" is followed by "c e". When none is usable, the left one is dropped each
  // time, through "b e" and "a e", until only e remains and is tried on both as "e e"; once that
  // fails too, the status is status_all_refused. A file broken in its header is found before any
  // call, so it appears in no group.
  const row rows[] = {
      {"all showable: the last two, the last on the right",
       {},
       {},
       {},
       "",
       {"d e"},
       status_ok,
       "",
       "left=d.png right=e.png"},
      {"one cut in its header, in the middle of three: never handed over",
       {{"d.png", content::cut_in_header}},
       {},
       {},
       "",
       {"c e"},
       status_ok,
       "folderwall: skipped d.png: not a picture that can be shown\n",
       "left=c.png right=e.png"},
      {"one the desktop finds unusable: the group again without it",
       {},
       {"d.png"},
       {},
       "",
       {"d e", "c e"},
       status_ok,
       "folderwall: skipped d.png: the stand-in cannot use it\n",
       "left=c.png right=e.png"},
      {"one the desktop cannot take: never handed over",
       {},
       {},
       {"e.png"},
       "",
       {"c d"},
       status_ok,
       "folderwall: skipped e.png: the stand-in cannot take it\n",
       "left=c.png right=d.png"},
      {"a refusal ends the run after one change",
       {},
       {},
       {},
       "e.png",
       {"d e"},
       status_all_refused,
       "folderwall: Recorder refused the wallpaper: the stand-in said no\n",
       ""},
      {"only one showable: on both",
       {{"a.png", content::text},
        {"b.png", content::empty},
        {"c.png", content::text},
        {"d.png", content::text}},
       {},
       {},
       "",
       {"e e"},
       status_ok,
       "folderwall: skipped d.png: not a picture that can be shown\n"
       "folderwall: skipped c.png: not a picture that can be shown\n"
       "folderwall: skipped b.png: not a picture that can be shown\n"
       "folderwall: skipped a.png: not a picture that can be shown\n",
       "left=e.png right=e.png"},
      {"none the desktop can use: the first unusable of each group goes",
       {},
       {"a.png", "b.png", "c.png", "d.png", "e.png"},
       {},
       "",
       {"d e", "c e", "b e", "a e", "e e"},
       status_all_refused,
       "folderwall: skipped d.png: the stand-in cannot use it\n"
       "folderwall: skipped c.png: the stand-in cannot use it\n"
       "folderwall: skipped b.png: the stand-in cannot use it\n"
       "folderwall: skipped a.png: the stand-in cannot use it\n"
       "folderwall: skipped e.png: the stand-in cannot use it\n"
       "folderwall: no picture in this folder could be set; the wallpaper "
       "was not changed\n",
       ""},
  };
  recorded_session = &recording_monitors_desktop;
  // The list is passed in directly, so the order is fixed and the expected groups can be written
  // out, unlike in the tests that scan the folder.
  const std::vector<std::string> sorted = {"a.png", "b.png", "c.png", "d.png",
                                           "e.png"};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row writes all five files again, because one that an earlier row broke has to be a
    // picture for the next.
    for (const std::string& name : sorted) {
      const auto broken = r.broken.find(name);
      fill({{name,
             broken == r.broken.end() ? content::picture : broken->second}});
    }
    // The hooks receive full paths while the rows hold bare names, so the part after the last
    // slash is compared. They refer to the current row and are therefore set anew on each pass.
    recorder_skips = [&](const std::string& path) {
      return r.skipped_by_desktop.count(path.substr(path.rfind('/') + 1)) > 0;
    };
    recording_cannot_take = [&](const std::string& path) {
      return r.cannot_take.count(path.substr(path.rfind('/') + 1)) > 0;
    };
    recorder_accepts = [&](const std::string& path) {
      return path.substr(path.rfind('/') + 1) != r.refused;
    };
    recorded_groups.clear();
    group_request request;
    monitor_pictures after;
    testing::internal::CaptureStderr();
    // Called directly rather than through run_folderwall, so that the test can supply the order
    // and read back, through after, which picture each monitor ended up with.
    const int status = apply_per_monitor(working_dir(), sorted, request, {},
                                         &after, left_out_files{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.err);
    EXPECT_EQ(status, r.status);
    std::vector<std::string> groups;
    for (const std::vector<std::string>& group : recorded_groups) {
      std::string names;
      // One letter per path is enough to tell the pictures apart: d.png and e.png become "d e".
      for (const std::string& path : group)
        names +=
            (names.empty() ? "" : " ") + path.substr(path.rfind('/') + 1, 1);
      groups.push_back(names);
    }
    EXPECT_EQ(groups, r.groups);
    std::string after_text;
    for (const auto& [monitor, picture] : after)
      after_text += (after_text.empty() ? "" : " ") + monitor + "=" + picture;
    // A refusal or a run without a usable picture must leave after empty, so that no monitor is
    // reported as changed.
    EXPECT_EQ(after_text, r.after);
  }
}

// Sets the session's variables for one row and puts them back after.
class session_variables {
 public:
  // Unsets every listed variable before setting the row's own, so that the session running the
  // tests cannot influence a row. A variable used in a row must appear in names, or it would stay
  // set afterwards.
  explicit session_variables(
      const std::vector<std::pair<const char*, const char*>>& values) {
    for (const char* name : names) {
      const char* value = getenv(name);
      // The value is copied because later changes to the environment may invalidate getenv's
      // pointer. An unset variable is kept as nullopt, apart from one that is set but empty.
      saved_.emplace_back(
          name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name, value, 1);
  }
  ~session_variables() {
    // A variable that was unset before is unset again, not set to an empty value.
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  static constexpr const char* names[] = {
      "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "DISPLAY",
      "WAYLAND_DISPLAY",     "SWAYSOCK",        "SUDO_USER",
      "MANAGERPID"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// No desktop found: nothing is asked, and the line says what to do where
// the way the run was started is why (over ssh, under sudo, by the systemd
// user manager before the session's variables), else names the variables.
TEST_F(LinuxApply, NoDesktopTouchesNothingAndSaysWhatToDo) {
  fill({{"a.png", content::picture}});
  // Makes the run find no desktop; the picture in the folder is needed so that the run gets as far
  // as looking for one.
  recorded_session = nullptr;
  struct row {
    const char* what;
    std::vector<std::pair<const char*, const char*>> env;
    std::string line;
  };
  const std::string unchanged = "; the wallpaper was not changed\n";
  // The order of the reasons matters. Under sudo the advice about sudo wins even though
  // XDG_CURRENT_DESKTOP is set. MANAGERPID counts only while the session's variables are missing:
  // once XDG_CURRENT_DESKTOP=Foo is there, the general line naming the variables is expected
  // again.
  const row rows[] = {
      {"an unknown desktop",
       {{"XDG_CURRENT_DESKTOP", "Foo"}, {"DISPLAY", ":1"}},
       "folderwall: no supported desktop session found "
       "(XDG_CURRENT_DESKTOP=Foo, DESKTOP_SESSION=(unset))" +
           unchanged},
      {"no session at all",
       {},
       "folderwall: this shell is not inside a desktop session (no DISPLAY, "
       "WAYLAND_DISPLAY or XDG_CURRENT_DESKTOP, as over ssh): run folderwall "
       "in a terminal of your desktop session" +
           unchanged},
      {"under sudo, an unknown desktop",
       {{"SUDO_USER", "alice"}, {"XDG_CURRENT_DESKTOP", "Foo"}},
       "folderwall: folderwall runs under sudo, away from your desktop "
       "session: run folderwall as yourself, without sudo" +
           unchanged},
      {"the systemd user manager",
       {{"MANAGERPID", "1"}},
       "folderwall: the systemd user manager that started folderwall does not "
       "have the desktop session's variables: run "
       "'dbus-update-activation-environment --systemd --all' in the session, "
       "once at login" +
           unchanged},
      {"the systemd user manager, given the session's variables",
       {{"MANAGERPID", "1"}, {"XDG_CURRENT_DESKTOP", "Foo"}},
       "folderwall: no supported desktop session found "
       "(XDG_CURRENT_DESKTOP=Foo, DESKTOP_SESSION=(unset))" +
           unchanged},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Must be a named object: it keeps the row's variables in place during the run and restores
    // the old ones at the end of each pass.
    const session_variables env(r.env);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_folderwall(), status_no_desktop);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.line);
    EXPECT_TRUE(recorded_paths.empty());
  }

  // And an empty folder needs no desktop at all.
  remove_tree(dir_);
  make_dir(dir_);
  change_dir(dir_);
  // recorded_session is still nullptr, so status_ok instead of status_no_desktop shows that an
  // empty folder is settled first.
  EXPECT_EQ(run_folderwall(), status_ok);
}

TEST_F(LinuxApply, AFolderPathThatIsNotUtf8IsRefusedBeforeAnyCall) {
  // The byte FE cannot occur in UTF-8. The space after it also ends the escape in the literal; an
  // f directly behind it would be read as a further hex digit.
  const std::string folder = join(dir_, "bad \xfe folder");
  make_dir(folder);
  change_dir(folder);
  // The picture and its name are fine, so only the folder's part of the path can cause the
  // refusal.
  make_picture(join(folder, "a.png"), 0x102030);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_folderwall(), status_all_refused);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("\\xFE folder"),
            std::string::npos);
  EXPECT_TRUE(recorded_paths.empty());
  change_dir(dir_);
}

// Printable letters of other scripts, including right-to-left ones, stay as they are; controls,
// invisible formatting characters and invalid bytes are written out byte by byte.
TEST(Printable, EscapesWhatCouldFoolATerminal) {
  struct row {
    // Views rather than C strings, since one row contains a NUL byte.
    std::string_view text, shown;
  };
  // The backslash is doubled so that a name containing the text \x1B cannot be mistaken for an
  // escaped byte. E5 9B is the start of a three-byte character with its end missing, so both bytes
  // are escaped. C2 9B is valid UTF-8 but encodes the control character U+009B, so validity alone
  // is not enough. The NUL row gives its length, 5, because a view made from the bare literal
  // would end after "nul".
  const row rows[] = {
      {"plain.png", "plain.png"},
      {"图 🌊.png", "图 🌊.png"},
      {"a\\b", "a\\\\b"},
      {"new\nline", "new\\x0Aline"},
      {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
      {"bad\xff\xfe", "bad\\xFF\\xFE"},
      {"cut \xe5\x9b", "cut \\xE5\\x9B"},
      {"c1 \xc2\x9b", "c1 \\xC2\\x9B"},
      {"sep \xe2\x80\xa8", "sep \\xE2\\x80\\xA8"},
      {std::string_view("nul\0x", 5), "nul\\x00x"},
      {"right-to-left override \u202e gnp.exe",
       "right-to-left override "
       "\\xE2\\x80\\xAE gnp.exe"},
      {"embeddings \u202a\u202b\u202c\u202d",
       "embeddings "
       "\\xE2\\x80\\xAA\\xE2\\x80\\xAB\\xE2\\x80\\xAC\\xE2\\x80\\xAD"},
      {"isolates \u2066\u2067\u2068\u2069",
       "isolates \\xE2\\x81\\xA6\\xE2\\x81\\xA7\\xE2\\x81\\xA8\\xE2\\x81\\xA9"},
      {"marks \u200e\u200f\u061c",
       "marks \\xE2\\x80\\x8E\\xE2\\x80\\x8F\\xD8\\x9C"},
      {"zero width \u200b\ufeff\u00ad",
       "zero width \\xE2\\x80\\x8B\\xEF\\xBB\\xBF\\xC2\\xAD"},
      {"tag \U000E0041", "tag \\xF3\\xA0\\x81\\x81"},
      {"Arabic and Hebrew letters \u0639\u05d0",
       "Arabic and Hebrew letters \u0639\u05d0"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(printable(r.text), r.shown) << r.shown;
  }
}

}  // namespace
