#include "windows/wallpaper_setter.h"

#include <windows.h>

namespace {

// Write the setting to the user's profile and broadcast the change.
constexpr UINT wallpaper_update_flags = SPIF_UPDATEINIFILE | SPIF_SENDCHANGE;
static_assert(SPI_SETDESKWALLPAPER == 20 && wallpaper_update_flags == 3);

}  // namespace

bool set_wallpaper(const std::wstring& image_path) {
  // The system only reads the path; the cast is what the signature demands.
  return SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0,
                               const_cast<wchar_t*>(image_path.c_str()),
                               wallpaper_update_flags);
}
