#ifndef FOLDERWALL_LINUX_DESKTOPS_X11_JPEG_H_
#define FOLDERWALL_LINUX_DESKTOPS_X11_JPEG_H_

#include <string>
#include <vector>

#include "linux/x_module/x11_decode.h"

// A grey, YCbCr or RGB JPEG at path decoded by libjpeg at the smallest of
// its sizes M/8 (M from 1 to 8) that covers every monitor, for its EXIF
// orientation, with that orientation in the picture, still to apply. GdkPixbuf's loader reduces only by 2, 4 or 8
// (a 4000 x 3000 photo on a 2048-pixel row decodes whole there, at 5/8
// here); at those sizes the pixels are the same as its. nullptr with why
// set for a JPEG whose decode meets the end of its data (cut short) or
// would take libjpeg more than 400 MiB (a progressive one over the size
// limit); nullptr alone for anything else (CMYK, damaged, over the size
// limit once decoded), which GdkPixbuf's loader then decides.
picture_ptr decode_jpeg_covering(const std::string& path,
                                 const std::vector<monitor_area>& monitors,
                                 std::string& why);

#endif  // FOLDERWALL_LINUX_DESKTOPS_X11_JPEG_H_
