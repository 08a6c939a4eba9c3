#ifndef FOLDERWALL_RUN_FIXTURE_H_
#define FOLDERWALL_RUN_FIXTURE_H_

#include <gtest/gtest.h>

#include "common/recording.h"
#include "common/test_support.h"

// Runs inside a fresh folder as the working directory, with a recording
// stand-in for the desktop that accepts everything.
class RunSequence : public testing::Test {
 protected:
  void SetUp() override {
    previous_dir_ = working_dir();
    dir_ = make_temp_dir();
    change_dir(dir_);
    recorded_paths.clear();
  }
  void TearDown() override {
    recorder_accepts = [](const native_string&) { return true; };
    change_dir(previous_dir_);
    remove_tree(dir_);
  }

  native_string previous_dir_;
  native_string dir_;
};

#endif  // FOLDERWALL_RUN_FIXTURE_H_
