#include <glib.h>
#include <stdlib.h>

#include "common/exit_status.h"
#include "common/run.h"
#include "linux/desktop.h"
#include "linux/picture_check.h"
#include "linux/report.h"
#include "linux/support/deadline.h"

namespace {

std::string quoted_env(const char* name) {
  const char* value = getenv(name);
  return std::string(name) + "=" + (value ? printable(value) : "(unset)");
}

}  // namespace

// No Linux desktop checks a picture, so the check is made here, from the last
// picture backwards; the first that passes is the one Windows would have
// left, and it is the only change made.
int apply_wallpaper(const std::string& current_dir,
                    const std::vector<std::string>& image_files) {
  if (image_files.empty()) {
    report_quietly_unchanged(
        "there is no picture in this folder; the wallpaper was not changed");
    return status_ok;
  }
  const desktop_backend* desktop = session_desktop();
  if (desktop == nullptr) {
    report("no supported desktop session found (" +
           quoted_env("XDG_CURRENT_DESKTOP") + ", " +
           quoted_env("DESKTOP_SESSION") + "); the wallpaper was not changed");
    return status_no_desktop;
  }
  // Desktops store paths as UTF-8 text.
  if (!g_utf8_validate(current_dir.data(), current_dir.size(), nullptr)) {
    report("the folder's path is not valid UTF-8, which " +
           std::string(desktop->name) +
           " cannot store: " + printable(current_dir));
    return status_all_refused;
  }
  std::string why;
  for (auto img = image_files.rbegin(); img != image_files.rend(); ++img) {
    std::string img_path;
    img_path.reserve(current_dir.size() + 1 + img->size());
    img_path.append(current_dir).append(1, path_separator).append(*img);
    if (!g_utf8_validate(img->data(), img->size(), nullptr)) {
      why = "its name is not valid UTF-8";
    } else if (is_showable_picture(img_path, why)) {
      set_result result = set_result::skipped;
      {
        const desktop_wait waiting(desktop->name);
        if (desktop->cannot_take == nullptr ||
            !desktop->cannot_take(img_path, why)) {
          result = desktop->set_wallpaper(img_path, why);
        }
      }
      if (result == set_result::set) return status_ok;
      if (result == set_result::refused) {
        report(std::string(desktop->name) +
               " refused the wallpaper: " + printable(why));
        return status_all_refused;
      }
    }
    report("skipped " + printable(*img) + ": " + why);
  }
  report(
      "no picture in this folder could be set; the wallpaper was not "
      "changed");
  return status_all_refused;
}
