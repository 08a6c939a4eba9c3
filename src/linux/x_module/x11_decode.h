#ifndef FOLDERWALL_LINUX_DESKTOPS_X11_DECODE_H_
#define FOLDERWALL_LINUX_DESKTOPS_X11_DECODE_H_

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <string>
#include <vector>

#include "linux/x_module/x11_monitors.h"
#include "linux/picture_check.h"
#include "linux/support/pixbuf_library.h"

// A decoded picture: rows of 8-bit RGB or RGBA (channels 3 or 4), top to
// bottom, in memory its owner keeps: a buffer of the program's own readers,
// or the GdkPixbuf that decoded it. GdkPixbuf is loaded only for the latter.
struct picture_image {
  int width = 0, height = 0, stride = 0, channels = 3;
  const unsigned char* pixels = nullptr;
  int orientation = 1;  // the EXIF orientation still to apply
  std::shared_ptr<void> owner;
};
using picture_ptr = std::unique_ptr<picture_image>;

// A picture whose pixels lie in buffer (from malloc), which it frees.
picture_ptr picture_in_buffer(unsigned char* buffer,
                              const unsigned char* pixels, int width,
                              int height, int stride, int channels);

// The pixbuf as a picture, which takes over the reference given.
picture_ptr picture_of_pixbuf(const pixbuf_paint_library& gdk,
                              GdkPixbuf* pixbuf);

// The picture turned upright by its orientation (EXIF's 2 to 8: mirrored,
// turned half or a quarter), in a buffer of its own, as GdkPixbuf's
// gdk_pixbuf_apply_embedded_orientation turns it; nullptr when there is no
// memory for it.
picture_ptr turned_upright(const picture_image& picture);

// A GdkPixbuf over the picture's own pixels, not copied: the picture must
// outlive it. nullptr when it cannot be made.
GdkPixbuf* pixbuf_over(const pixbuf_paint_library& gdk,
                       const picture_image& picture);

// The most pixels a decoded picture may have (8192 x 8192): the picture
// check's limit, for a JPEG reduced less than 1/8 too.
constexpr long long max_decoded_pixels = max_picture_pixels;

// Why a progressive JPEG of width x height is skipped when libjpeg's memory
// limit cannot hold its coefficients.
std::string progressive_too_large(long long width, long long height);

// The smallest size of a width x height picture, upright, that covers every
// monitor when centred on it.
void cover_size(int width, int height, const std::vector<monitor_area>& areas,
                double& cover_width, double& cover_height);

// The picture at path decoded upright, large enough to cover every monitor
// after a centre crop: a JPEG at libjpeg's smallest reduced size that still
// covers them (M/8 of each side for grey and colour JPEGs, x11_jpeg.h; a
// half, quarter or eighth through GdkPixbuf for others), anything else
// whole. nullptr when it cannot be decoded or is
// too large, with why as the line that skips it.
picture_ptr decode_covering(const std::string& path,
                            const std::vector<monitor_area>& monitors,
                            std::string& why);

#endif  // FOLDERWALL_LINUX_DESKTOPS_X11_DECODE_H_
