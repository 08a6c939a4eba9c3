/*
 * Runs the whole sequence against real folders and a recorder in place of the desktop. Each table
 * row clears the recorded paths, runs, then compares what was handed over and the status returned.
 * The first test varies the folder's contents, the second varies which pictures the recorder
 * refuses.
 */
#include <gtest/gtest.h>

#include "common/exit_status.h"
#include "common/image_scan.h"
#include "common/run.h"
#include "common/run_fixture.h"

#define T NATIVE_TEXT

namespace {

TEST_F(RunSequence, HandsEachPictureOverOnceInEnumerationOrder) {
  struct row {
    const char* what;
    std::vector<native_string_view> files;
    size_t pictures;
  };
  const row rows[] = {
      {"no picture", {T("notes.txt"), T("logo.Png")}, 0},
      {"one picture", {T("autumn.jpg"), T("notes.txt")}, 1},
      {"several pictures",
       {T("autumn.jpg"), T("notes.txt"), T("sea.PNG"), T("图 🌊.webp"),
        T("b.gif")},
       4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const native_string folder = make_temp_dir();
    change_dir(folder);
    for (native_string_view name : r.files) make_file(join(folder, name));
    // A directory with a picture's extension, which must never be handed over.
    make_dir(join(folder, T("old.jpg")));
    recorded_paths.clear();

    EXPECT_EQ(run_folderwall(), status_ok);

    // The folder as the system reports it, one separator, the name.
    std::vector<native_string> expected;
    for (const native_string& name : list_dir(folder)) {
      if (has_image_extension(name) && name != T("old.jpg")) {
        // Uses working_dir() rather than folder, because the system may spell the path differently
        // from the string given to change_dir.
        expected.push_back(working_dir() + path_separator + name);
      }
    }
    // The expected list relies on has_image_extension, so the fixed count from the table catches a
    // change in that function.
    EXPECT_EQ(expected.size(), r.pictures);
    EXPECT_EQ(recorded_paths, expected);
    // Step out of the folder first; Windows will not remove a process's current directory.
    change_dir(dir_);
    remove_tree(folder);
  }
}

TEST_F(RunSequence, RefusedPicturesDoNotStopTheRunButShowInTheStatus) {
  struct row {
    const char* what;
    std::vector<native_string_view> refused;
    int status;
  };
  const row rows[] = {
      {"all accepted", {}, status_ok},
      {"first refused", {T("a.jpg")}, status_ok},
      {"all but the last refused", {T("a.jpg"), T("b.png")}, status_ok},
      {"all refused", {T("a.jpg"), T("b.png"), T("c.gif")}, status_all_refused},
  };
  for (native_string_view name : {T("a.jpg"), T("b.png"), T("c.gif")}) {
    make_file(join(dir_, name));
  }
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    recorder_accepts = [&r](const native_string& path) {
      for (native_string_view name : r.refused) {
        // Matches the end of the path. The length check comes first because the unsigned
        // subtraction would wrap for a shorter path; with 20 characters and "a.jpg", the
        // comparison starts at 15.
        if (path.size() >= name.size() &&
            path.compare(path.size() - name.size(), name.size(), name) == 0) {
          return false;
        }
      }
      return true;
    };
    recorded_paths.clear();
    EXPECT_EQ(run_folderwall(), r.status);
    // All three pictures are tried whatever the answers, so a refusal does not end the run.
    EXPECT_EQ(recorded_paths.size(), 3u);
  }
}

}  // namespace
