/*
 * Removes the working directory beneath a run and expects failure before any picture is handed
 * over.
 */
#include "common/run.h"

#include <gtest/gtest.h>

#include "common/exit_status.h"
#include "common/run_fixture.h"

#define T NATIVE_TEXT

namespace {

TEST_F(RunSequence, UnreadableFolderEndsWithStatusOneAndNoCall) {
  make_file(join(dir_, T("autumn.jpg")));
  const native_string gone = join(dir_, T("gone"));
  make_dir(gone);
  change_dir(gone);
  remove_dir_outside(gone);
  // A skip raised inside a helper returns only from that helper.
  if (IsSkipped()) return;

  EXPECT_EQ(run_folderwall(), status_folder_unreadable);
  EXPECT_TRUE(recorded_paths.empty());
}

}  // namespace
