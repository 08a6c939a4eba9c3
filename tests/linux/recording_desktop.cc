/*
 * Provides a desktop back end that changes no wallpaper but records each path it is handed and
 * answers as the test's predicates decide. Tests steer it by replacing those predicates or the
 * pointer that session_desktop returns.
 */
#include "recording_desktop.h"

#include "common/recording.h"

namespace {

set_result record(const std::string& image_path, std::string& why) {
  // Recorded before the verdict, so skipped and refused paths appear in the list too. Acceptance
  // is asked first and wins over recorder_skips.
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

}  // namespace

const desktop_backend recording_desktop{"Recorder", recorder_names, record,
                                        cannot_take, false};
const desktop_backend* recorded_session = &recording_desktop;
std::function<bool(const std::string&)> recording_cannot_take =
    [](const std::string&) { return false; };
std::function<bool(const std::string&)> recorder_skips =
    [](const std::string&) { return false; };

const desktop_backend* session_desktop() { return recorded_session; }
