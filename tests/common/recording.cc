/*
 * Defines the shared recorder state, which starts out accepting every path.
 */
#include "common/recording.h"

std::vector<native_string> recorded_paths;
std::function<bool(const native_string&)> recorder_accepts =
    [](const native_string&) { return true; };
