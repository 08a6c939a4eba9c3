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

// What draws the desktop's pictures: GdkPixbuf's loaders, or Qt's image
// plugins (KDE Plasma, LXQt), which the back end looks for itself.
enum class picture_decoder { gdk_pixbuf, qt };

// True when GdkPixbuf, which the desktops draw with, can read the picture at
// path and its size is within max_picture_pixels; otherwise false with the
// reason in why. An AVIF, HEIF or JPEG XL needs a GdkPixbuf loader only where
// decoder is GdkPixbuf.
bool is_showable_picture(const std::string& path, std::string& why,
                         picture_decoder decoder = picture_decoder::gdk_pixbuf);

#endif  // FOLDERWALL_LINUX_PICTURE_CHECK_H_
