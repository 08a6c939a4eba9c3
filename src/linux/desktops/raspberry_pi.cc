#include <stdlib.h>

#include <string>

#include "linux/desktop.h"
#include "linux/desktops/pcmanfm.h"

namespace {

// Raspberry Pi OS names its session only in DESKTOP_SESSION (LXDE-pi on
// X11, LXDE-pi-labwc on labwc, whose XDG_CURRENT_DESKTOP stays
// labwc:wlroots). Its own pcmanfm draws the desktop, through LXDE's back
// end; where the user replaced it, the back end the session's other names
// lead to (the compositor's) takes over. Looked up once per run, on the first
// picture.
const desktop_backend* running_desktop() {
  static const desktop_backend* const running =
      pcmanfm_draws_desktop()
          ? &lxde_desktop
          : find_desktop({getenv("XDG_CURRENT_DESKTOP"), nullptr,
                          getenv("SWAYSOCK"), getenv("DISPLAY"),
                          getenv("WAYLAND_DISPLAY")});
  return running;
}

bool raspberry_pi_cannot_take(const std::string& image_path, std::string& why) {
  const desktop_backend* desktop = running_desktop();
  return desktop != nullptr && desktop->cannot_take != nullptr &&
         desktop->cannot_take(image_path, why);
}

set_result set_raspberry_pi_wallpaper(const std::string& image_path,
                                      std::string& why) {
  const desktop_backend* desktop = running_desktop();
  if (desktop == nullptr) {
    why =
        "pcmanfm is not drawing Raspberry Pi OS's desktop, and nothing else "
        "this session names is known to folderwall";
    return set_result::unreached;
  }
  return desktop->set_wallpaper(image_path, why);
}

}  // namespace

constexpr const char* raspberry_pi_names[] = {"LXDE-pi", "LXDE-pi-labwc",
                                              nullptr};

const desktop_backend raspberry_pi_desktop{
    "Raspberry Pi OS", raspberry_pi_names, set_raspberry_pi_wallpaper,
    raspberry_pi_cannot_take, false};
