#ifndef FOLDERWALL_LINUX_PICTURE_CHECK_H_
#define FOLDERWALL_LINUX_PICTURE_CHECK_H_

#include <cstdint>
#include <string>

// The most decoded pixels a picture may have (16384 x 16384): GdkPixbuf
// allocates the declared size before it reads any pixel, so a small file
// declaring a huge one would take gigabytes from the desktop or from us.
constexpr int64_t max_picture_pixels = int64_t{1} << 28;

// True when GdkPixbuf, which the desktops draw with, can read the picture at
// path and its size is within max_picture_pixels; otherwise false with the
// reason in why.
bool is_showable_picture(const std::string& path, std::string& why);

#endif  // FOLDERWALL_LINUX_PICTURE_CHECK_H_
