/*
 * A desktop for tests that changes no wallpaper: it records the paths it is given and answers as
 * the test's predicates say. session_desktop returns whatever recorded_session points to, so a
 * test picks the plain backend or the one with monitors by setting that pointer. These variables
 * are global and keep their values until something sets them again.
 */
#include "recording_desktop.h"

#include "common/recording.h"

namespace {

set_result record(const std::string& image_path, std::string& why) {
  // Recorded before it is judged, so skipped and refused paths are in the list too.
  recorded_paths.push_back(image_path);
  if (recorder_accepts(image_path)) return set_result::set;
  if (recorder_skips(image_path)) {
    why = "the stand-in cannot use it";
    return set_result::skipped;
  }
  why = "the stand-in said no";
  return set_result::refused;
}

bool cannot_take(const std::string& image_path, std::string& why) {
  if (!recording_cannot_take(image_path)) return false;
  why = "the stand-in cannot take it";
  return true;
}

constexpr const char* recorder_names[] = {nullptr};

set_result list_recorder_monitors(std::vector<desktop_monitor>& monitors,
                                  std::string& why) {
  monitors = recorder_monitors;
  if (monitors.empty()) why = "the stand-in lists no monitor";
  return set_result::set;
}

set_result record_group(const std::vector<desktop_monitor>&,
                        const std::vector<std::string>& paths, size_t& failed,
                        std::string& why) {
  recorded_groups.push_back(paths);
  // Skips are looked for in the whole group before refusals, so a refused path followed by a
  // skipped one gives skipped, with failed at 1. A refusal leaves failed untouched.
  for (size_t i = 0; i < paths.size(); ++i) {
    if (recorder_skips(paths[i])) {
      failed = i;
      why = "the stand-in cannot use it";
      return set_result::skipped;
    }
  }
  for (const std::string& path : paths) {
    if (!recorder_accepts(path)) {
      why = "the stand-in said no";
      return set_result::refused;
    }
  }
  return set_result::set;
}

}  // namespace

const desktop_backend recording_desktop{"Recorder", recorder_names, record,
                                        cannot_take, false};
const desktop_backend recording_monitors_desktop{
    "Recorder", recorder_names,         record,      cannot_take, false, true,
    false,      list_recorder_monitors, record_group};
// The right monitor comes first although it starts at x = 1920, so list order and position differ.
std::vector<desktop_monitor> recorder_monitors = {
    {"right", 1920, 0, 1280, 1024}, {"left", 0, 0, 1920, 1080}};
std::vector<std::vector<std::string>> recorded_groups;
const desktop_backend* recorded_session = &recording_desktop;
std::function<bool(const std::string&)> recording_cannot_take =
    [](const std::string&) { return false; };
std::function<bool(const std::string&)> recorder_skips =
    [](const std::string&) { return false; };

const desktop_backend* session_desktop() { return recorded_session; }
