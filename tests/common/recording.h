#ifndef FOLDERWALL_TESTS_COMMON_RECORDING_H_
#define FOLDERWALL_TESTS_COMMON_RECORDING_H_

#include <functional>
#include <vector>

#include "common/native_string.h"

// The tests' stand-in for the desktop, shared by both platforms' adapters
// (the wallpaper setter on Windows, a desktop back end on Linux): every path
// handed over, in call order.
extern std::vector<native_string> recorded_paths;

// What the stand-in answers for a path; accepts everything unless replaced.
extern std::function<bool(const native_string&)> recorder_accepts;

#endif  // FOLDERWALL_TESTS_COMMON_RECORDING_H_
