#ifndef FOLDERWALL_RECORDING_DESKTOP_H_
#define FOLDERWALL_RECORDING_DESKTOP_H_

#include <functional>
#include <string>
#include <vector>

#include "linux/desktop.h"

// The desktop the stand-in session_desktop() reports: a recording back end
// (into recorded_paths) by default; nullptr plays a session with no desktop.
extern const desktop_backend* recorded_session;
extern const desktop_backend recording_desktop;

// Which paths the recording back end says it cannot take; none by default.
extern std::function<bool(const std::string&)> recording_cannot_take;

// Which paths it finds unusable when handed them (skipped rather than
// refused, where recorder_accepts says no); none by default.
extern std::function<bool(const std::string&)> recorder_skips;

// A recording back end that shows a picture on each of recorder_monitors:
// every group handed over goes into recorded_groups; a path recorder_skips
// names is reported as the one unusable, and one recorder_accepts refuses
// refuses the whole group.
extern const desktop_backend recording_monitors_desktop;
extern std::vector<desktop_monitor> recorder_monitors;
extern std::vector<std::vector<std::string>> recorded_groups;

#endif  // FOLDERWALL_RECORDING_DESKTOP_H_
