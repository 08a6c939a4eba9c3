#include "linux/desktops/x11_decode.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// How much of the file each loader write gets.
constexpr size_t chunk_bytes = 256 * 1024;

// What the loader's size-prepared handler decides, and why it refused.
struct decode_plan {
  const std::vector<monitor_area>* monitors;
  bool sideways;  // plan for a picture that EXIF turns a quarter turn
  int width = 0, height = 0;  // as stored in the file
  int reduction = 1;          // libjpeg's 1/reduction decode
  bool too_large = false;
};

// The smallest size of a width x height picture, upright, that covers every
// monitor when centred on it.
void cover_size(int width, int height, const std::vector<monitor_area>& areas,
                double& cover_width, double& cover_height) {
  double scale = 0;
  for (const monitor_area& m : areas) {
    scale = std::max({scale, static_cast<double>(m.width) / width,
                      static_cast<double>(m.height) / height});
  }
  cover_width = width * scale;
  cover_height = height * scale;
}

// The largest of libjpeg's reductions 8, 4 and 2 whose ceil(side / d) still
// covers, taken only from 1.5 times the cover size on each side: a reduction
// followed by a near 1:1 resample softens line art. 1 for none.
int jpeg_reduction(int width, int height, double cover_width,
                   double cover_height) {
  if (width < 1.5 * cover_width || height < 1.5 * cover_height) return 1;
  for (const int d : {8, 4, 2}) {
    if ((width + d - 1) / d >= std::ceil(cover_width) &&
        (height + d - 1) / d >= std::ceil(cover_height)) {
      return d;
    }
  }
  return 1;
}

void on_size_prepared(GdkPixbufLoader* loader, int width, int height,
                      gpointer data) {
  auto* plan = static_cast<decode_plan*>(data);
  plan->width = width;
  plan->height = height;
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  const gchar_ptr name(format != nullptr ? gdk_pixbuf_format_get_name(format)
                                         : nullptr);
  if (name != nullptr && strcmp(name.get(), "jpeg") == 0) {
    double cover_width = 0, cover_height = 0;
    if (plan->sideways) {
      cover_size(height, width, *plan->monitors, cover_height, cover_width);
    } else {
      cover_size(width, height, *plan->monitors, cover_width, cover_height);
    }
    plan->reduction = jpeg_reduction(width, height, cover_width, cover_height);
  }
  const int d = plan->reduction;
  const long long decoded_width = (width + d - 1) / d;
  const long long decoded_height = (height + d - 1) / d;
  if (decoded_width * decoded_height > max_decoded_pixels) {
    // A size of 0 makes the loader stop before it allocates anything.
    plan->too_large = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  } else if (d > 1) {
    // Exactly libjpeg's size: any other makes the loader resample again.
    gdk_pixbuf_loader_set_size(loader, decoded_width, decoded_height);
  }
}

// Closes a file descriptor at the end of its scope.
struct fd_guard {
  int fd;
  ~fd_guard() {
    if (fd >= 0) close(fd);
  }
};

// One decode of path by plan; the picture as stored (EXIF not applied).
pixbuf_ptr decode_once(const std::string& path, decode_plan& plan,
                       std::string& why) {
  const fd_guard file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    why = std::string("cannot read it: ") + strerror(errno);
    return nullptr;
  }
  gobject_ptr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared),
                   &plan);
  const std::unique_ptr<guchar[]> buffer(new guchar[chunk_bytes]);
  GError* error = nullptr;
  bool ok = true;
  for (;;) {
    const ssize_t got = read(file.fd, buffer.get(), chunk_bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::string("cannot read it: ") + strerror(errno);
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      return nullptr;
    }
    if (got == 0) break;
    ok = gdk_pixbuf_loader_write(loader.get(), buffer.get(), got, &error);
    if (!ok) break;
  }
  if (ok) {
    ok = gdk_pixbuf_loader_close(loader.get(), &error);
  } else {
    gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (plan.too_large) {
    why = std::to_string(plan.width) + " x " + std::to_string(plan.height) +
          " pixels is more than the 268 megapixels folderwall accepts; scale "
          "it down to use it";
  } else if (ok && pixbuf != nullptr) {
    g_clear_error(&error);
    return pixbuf_ptr(GDK_PIXBUF(g_object_ref(pixbuf)));
  } else if (error != nullptr &&
             strstr(error->message, "Backing store not supported")) {
    // libjpeg's 1 GiB cap on the whole-picture buffer a progressive JPEG
    // needs.
    why = std::to_string(plan.width) + " x " + std::to_string(plan.height) +
          " pixels is too large to decode as a progressive JPEG; save it as "
          "a baseline JPEG or scale it down to use it";
  } else {
    why = std::string("cannot decode it: ") +
          (error != nullptr ? error->message : "the decoder gave no picture");
  }
  g_clear_error(&error);
  return nullptr;
}

// True for the EXIF orientations that turn the picture a quarter turn.
bool is_sideways(GdkPixbuf* pixbuf) {
  const char* orientation = gdk_pixbuf_get_option(pixbuf, "orientation");
  const int value = orientation != nullptr ? atoi(orientation) : 1;
  return value >= 5 && value <= 8;
}

}  // namespace

pixbuf_ptr decode_covering(const std::string& path,
                           const std::vector<monitor_area>& monitors,
                           std::string& why) {
  decode_plan plan{&monitors, false};
  pixbuf_ptr stored = decode_once(path, plan, why);
  // The orientation is known only after the decode: a sideways picture
  // reduced for the wrong shape may fall short, so it is decoded again.
  if (stored && plan.reduction > 1 && is_sideways(stored.get())) {
    double cover_width = 0, cover_height = 0;
    cover_size(plan.height, plan.width, monitors, cover_height, cover_width);
    if (jpeg_reduction(plan.width, plan.height, cover_width, cover_height) <
        plan.reduction) {
      decode_plan sideways_plan{&monitors, true};
      stored = decode_once(path, sideways_plan, why);
    }
  }
  if (!stored) return nullptr;
  pixbuf_ptr upright(gdk_pixbuf_apply_embedded_orientation(stored.get()));
  return upright ? std::move(upright) : std::move(stored);
}
