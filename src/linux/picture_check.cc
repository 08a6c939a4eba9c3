#include "linux/picture_check.h"

#include <errno.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string.h>
#include <unistd.h>

#include "common/image_scan.h"
#include "linux/support/glib_ptr.h"

namespace {

bool has_loader(const char* format_name) {
  GSList* formats = gdk_pixbuf_get_formats();
  bool found = false;
  for (GSList* f = formats; f != nullptr && !found; f = f->next) {
    const gchar_ptr name(
        gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(f->data)));
    found = strcmp(name.get(), format_name) == 0;
  }
  g_slist_free(formats);
  return found;
}

// The pixels a picture of this format takes once decoded as small as its
// decoder can: a JPEG decodes at 1/8 of each side (libjpeg's DCT scaling),
// which the X11 back end asks for and GNOME and the others, loading at
// screen size, get too; every other format decodes whole first.
int64_t decoded_pixels(GdkPixbufFormat* format, int width, int height) {
  const gchar_ptr name(gdk_pixbuf_format_get_name(format));
  if (strcmp(name.get(), "jpeg") == 0) {
    return (int64_t{width} + 7) / 8 * ((int64_t{height} + 7) / 8);
  }
  return int64_t{width} * height;
}

}  // namespace

// Reads the header only: enough to refuse text, empty, truncated-header and
// huge files at tens of microseconds per picture instead of a full decode.
bool is_showable_picture(const std::string& path, std::string& why) {
  int width = 0;
  int height = 0;
  GdkPixbufFormat* format =
      gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
  if (format != nullptr && width > 0 && height > 0) {
    if (decoded_pixels(format, width, height) <= max_picture_pixels) {
      return true;
    }
    why = std::to_string(width) + " x " + std::to_string(height) +
          " pixels is more than the " +
          std::to_string(max_picture_pixels / 1000000) +
          " megapixels folderwall accepts; scale it down to use it";
    return false;
  }
  if (access(path.c_str(), R_OK) != 0) {
    why = std::string("cannot be read: ") + strerror(errno);
  } else if (const std::string_view ext = split_extension(path).second;
             (ext == ".webp" || ext == ".WEBP") && !has_loader("webp")) {
    why =
        "WebP pictures need the package webp-pixbuf-loader, not installed "
        "here";
  } else {
    why = "not a picture that can be shown";
  }
  return false;
}
