#ifndef FOLDERWALL_LINUX_DESKTOPS_X11_DECODE_H_
#define FOLDERWALL_LINUX_DESKTOPS_X11_DECODE_H_

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <vector>

#include "linux/x_module/x11_monitors.h"
#include "linux/picture_check.h"
#include "linux/support/glib_ptr.h"

using pixbuf_ptr = gobject_ptr<GdkPixbuf>;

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
pixbuf_ptr decode_covering(const std::string& path,
                           const std::vector<monitor_area>& monitors,
                           std::string& why);

#endif  // FOLDERWALL_LINUX_DESKTOPS_X11_DECODE_H_
