#ifndef FOLDERWALL_LINUX_PICTURE_CHECK_H_
#define FOLDERWALL_LINUX_PICTURE_CHECK_H_

#include <cstdint>
#include <string>

// The most decoded pixels a picture may have (8192 x 8192, 268 MB as RGBA):
// GdkPixbuf allocates the declared size before it reads any pixel, and
// decodes every format but JPEG (and WebP) whole, so a small file declaring
// a huge picture would take gigabytes and seconds from the desktop or from
// us. Any JPEG passes: libjpeg's largest, 65500 x 65500, is 8188 x 8188 at
// 1/8.
constexpr int64_t max_picture_pixels = int64_t{1} << 26;

// True when GdkPixbuf, which the desktops draw with, can read the picture at
// path and its size is within max_picture_pixels; otherwise false with the
// reason in why.
bool is_showable_picture(const std::string& path, std::string& why);

#endif  // FOLDERWALL_LINUX_PICTURE_CHECK_H_
