#include <string>

#include "linux/desktop.h"
#include "linux/desktops/pcmanfm.h"
#include "linux/session_module/names.h"

namespace {

// DESKTOP_SESSION=Lubuntu meant LXDE until 18.04 and LXQt since; with no
// XDG_CURRENT_DESKTOP to tell, the one running is asked, LXQt first. Looked
// up once per run, on the first picture.
const desktop_backend* running_desktop() {
  static const desktop_backend* const running =
      pcmanfm_qt_draws_desktop() ? &lxqt_desktop
      : pcmanfm_draws_desktop()  ? &lxde_desktop
                                 : nullptr;
  return running;
}

bool lubuntu_cannot_take(const std::string& image_path, std::string& why) {
  const desktop_backend* desktop = running_desktop();
  return desktop != nullptr && desktop->cannot_take != nullptr &&
         desktop->cannot_take(image_path, why);
}

set_result set_lubuntu_wallpaper(const std::string& image_path,
                                 std::string& why) {
  const desktop_backend* desktop = running_desktop();
  if (desktop == nullptr) {
    why = "neither LXQt's pcmanfm-qt nor LXDE's pcmanfm is drawing the desktop";
    return set_result::unreached;
  }
  return desktop->set_wallpaper(image_path, why);
}

}  // namespace

const desktop_backend lubuntu_desktop{"Lubuntu", lubuntu_names,
                                      set_lubuntu_wallpaper,
                                      lubuntu_cannot_take, false};
