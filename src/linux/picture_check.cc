#include "linux/picture_check.h"

#include <errno.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string.h>
#include <unistd.h>

#include "common/image_scan.h"

namespace {

bool has_loader(const char* format_name) {
  GSList* formats = gdk_pixbuf_get_formats();
  bool found = false;
  for (GSList* f = formats; f != nullptr && !found; f = f->next) {
    found =
        strcmp(
            gdk_pixbuf_format_get_name(static_cast<GdkPixbufFormat*>(f->data)),
            format_name) == 0;
  }
  g_slist_free(formats);
  return found;
}

}  // namespace

// Reads the header only: enough to refuse text, empty and truncated-header
// files at tens of microseconds per picture instead of a full decode.
bool is_showable_picture(const std::string& path, std::string& why) {
  int width = 0;
  int height = 0;
  if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) != nullptr &&
      width > 0 && height > 0) {
    return true;
  }
  if (access(path.c_str(), R_OK) != 0) {
    why = strerror(errno);
  } else if (const std::string_view ext = split_extension(path).second;
             (ext == ".webp" || ext == ".WEBP") && !has_loader("webp")) {
    why = "GdkPixbuf has no WebP loader (install webp-pixbuf-loader)";
  } else {
    why = "not a picture GdkPixbuf can read";
  }
  return false;
}
