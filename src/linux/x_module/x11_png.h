#ifndef FOLDERWALL_LINUX_DESKTOPS_X11_PNG_H_
#define FOLDERWALL_LINUX_DESKTOPS_X11_PNG_H_

#include <string>

#include "linux/x_module/x11_decode.h"

// An 8-bit RGB or RGBA PNG at path, not interlaced (what photos are),
// decoded whole: inflated by libdeflate and unfiltered in place, pixel by
// pixel with SSE2, in about 40 % of the time of the libpng behind
// GdkPixbuf's loader. The same pixels as that loader gives (no gamma
// applied). nullptr for anything else (another PNG kind, over 64
// megapixels, damaged): GdkPixbuf's loader then decides, as it decides
// what is showable.
picture_ptr decode_png_fast(const std::string& path);

#endif  // FOLDERWALL_LINUX_DESKTOPS_X11_PNG_H_
