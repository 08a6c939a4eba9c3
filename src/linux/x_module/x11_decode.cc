#include "linux/x_module/x11_decode.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "linux/picture_iso.h"
#include "linux/support/file.h"
#include "linux/support/pixbuf_library.h"
#include "linux/x_module/x11_jpeg.h"
#include "linux/x_module/x11_png.h"

namespace {

using pixbuf_ptr = paint_object_ptr<GdkPixbuf>;

// How much of the file each loader write gets.
constexpr size_t chunk_bytes = 256 * 1024;

// The most an AVIF, HEIC or JPEG XL decode may take: their loaders decode
// the whole picture (none can reduce it) through codecs that take several
// times its pixels, so one is refused from its header when its pixels at
// its kind's peak, measured on bare X11 at 12 megapixels (Debian 12 and 13:
// an AVIF through libheif and dav1d 27 bytes a pixel, a HEIC 13, a JPEG XL
// 8), would pass this.
constexpr long long max_whole_decode_bytes = 400LL << 20;
constexpr int avif_peak_bytes = 27;
constexpr int heif_peak_bytes = 13;
constexpr int jxl_peak_bytes = 8;

// Why the AVIF, HEIC or JPEG XL at path is refused before its decode; ""
// for any other file, or one within max_whole_decode_bytes.
std::string over_whole_decode_budget(const std::string& path) {
  const fd_closer fd{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat status {};
  if (fd.fd < 0 || fstat(fd.fd, &status) != 0) return "";
  unsigned char head[4096];
  const ssize_t got = pread(fd.fd, head, sizeof head, 0);
  if (got <= 0) return "";
  const picture_file file{fd.fd, status.st_size, head, size_t(got)};
  const iso_picture iso = iso_picture_kind(file);
  const std::optional<picture_size> size =
      iso != iso_picture::none ? plain_iso_size(file) : plain_jxl_size(file);
  if (!size) return "";
  const int peak = iso == iso_picture::avif   ? avif_peak_bytes
                   : iso == iso_picture::heif ? heif_peak_bytes
                                              : jxl_peak_bytes;
  const long long pixels = static_cast<long long>(size->width) * size->height;
  if (pixels * peak <= max_whole_decode_bytes) return "";
  const char* kind = iso == iso_picture::avif   ? "an AVIF"
                     : iso == iso_picture::heif ? "a HEIC"
                                                : "a JPEG XL";
  return std::to_string(size->width) + " x " + std::to_string(size->height) +
         " pixels is too large to decode as " + kind + " within " +
         std::to_string(max_whole_decode_bytes >> 20) +
         " MB here; scale it down to use it";
}

// What the loader's size-prepared handler decides, and why it refused.
struct decode_plan {
  const std::vector<monitor_area>* monitors = nullptr;
  bool sideways = false;  // plan for a picture that EXIF turns a quarter turn
  int width = 0, height = 0;  // as stored in the file
  int reduction = 1;          // libjpeg's 1/reduction decode
  const pixbuf_paint_library* gdk = nullptr;
  bool too_large = false;
  std::vector<bool> rows_done;  // of the decoded picture, as the loader fills
};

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
  const pixbuf_paint_library& gdk = *plan->gdk;
  plan->width = width;
  plan->height = height;
  GdkPixbufFormat* format = gdk.loader_get_format(loader);
  const paint_string_ptr name(format != nullptr ? gdk.format_get_name(format)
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
    gdk.loader_set_size(loader, 0, 0);
  } else if (d > 1) {
    // Exactly libjpeg's size: any other makes the loader resample again.
    gdk.loader_set_size(loader, decoded_width, decoded_height);
  }
}

void on_area_updated(GdkPixbufLoader*, int, int y, int, int height,
                     gpointer data) {
  std::vector<bool>& rows = static_cast<decode_plan*>(data)->rows_done;
  const size_t end = std::min(rows.size(), static_cast<size_t>(y + height));
  for (size_t row = static_cast<size_t>(std::max(y, 0)); row < end; ++row) {
    rows[row] = true;
  }
}

void on_area_prepared(GdkPixbufLoader* loader, gpointer data) {
  auto* plan = static_cast<decode_plan*>(data);
  GdkPixbuf* pixbuf = plan->gdk->loader_get_pixbuf(loader);
  plan->rows_done.assign(static_cast<size_t>(plan->gdk->get_height(pixbuf)),
                         false);
}

// True when the loader filled only some rows: libpng leaves the rows of a
// PNG cut inside its data as allocated (grey) and GdkPixbuf returns it.
bool is_partial(GdkPixbufLoader* loader, const decode_plan& plan) {
  GdkPixbufFormat* format = plan.gdk->loader_get_format(loader);
  const paint_string_ptr name(
      format != nullptr ? plan.gdk->format_get_name(format) : nullptr);
  if (name == nullptr ||
      (strcmp(name.get(), "png") != 0 && strcmp(name.get(), "jpeg") != 0)) {
    return false;
  }
  return std::find(plan.rows_done.begin(), plan.rows_done.end(), false) !=
         plan.rows_done.end();
}

std::string too_large_reason(const decode_plan& plan) {
  return std::to_string(plan.width) + " x " + std::to_string(plan.height) +
         " pixels is more than the " +
         std::to_string(max_decoded_pixels / 1000000) +
         " megapixels folderwall accepts; scale it down to use it";
}

// Why a decode failed, as a person reads it: GdkPixbuf's own message names
// the loader's internals ("GIF image has no global colormap").
std::string decode_failure(const pixbuf_paint_library& gdk,
                           const GError* error) {
  if (gdk.error_matches(error, gdk.error_quark(),
                        GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY)) {
    return "there is not enough memory to decode it";
  }
  if (gdk.error_matches(error, gdk.error_quark(),
                        GDK_PIXBUF_ERROR_UNKNOWN_TYPE)) {
    return "not a picture that can be shown";
  }
  return "its picture data is damaged, so it cannot be shown";
}

// A GIF read by its loader's own file reader, its size first from the
// logical screen it is drawn on: fed through a GdkPixbufLoader, the GIF
// loader goes over what it holds again and again (a 20 MB GIF: 5 to 27 s
// in 256 kB writes, 16 s in one; 0.2 s from the file).
pixbuf_ptr decode_gif(const std::string& path, const unsigned char* head,
                      decode_plan& plan, std::string& why) {
  const pixbuf_paint_library& gdk = *plan.gdk;
  plan.width = head[7] << 8 | head[6];
  plan.height = head[9] << 8 | head[8];
  if (static_cast<long long>(plan.width) * plan.height > max_decoded_pixels) {
    why = too_large_reason(plan);
    return nullptr;
  }
  GError* error = nullptr;
  pixbuf_ptr pixbuf(gdk.new_from_file(path.c_str(), &error));
  if (!pixbuf) {
    why = decode_failure(gdk, error);
    gdk.clear_error(&error);
  }
  return pixbuf;
}

// One decode of path by plan; the picture as stored (EXIF not applied).
pixbuf_ptr decode_once(const std::string& path, decode_plan& plan,
                       std::string& why) {
  const pixbuf_paint_library& gdk = *plan.gdk;
  const fd_closer file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    why = std::string("cannot read it: ") + strerror(errno);
    return nullptr;
  }
  const pixbuf_output_catcher catcher;
  unsigned char head[10];
  if (pread(file.fd, head, sizeof head, 0) == sizeof head &&
      memcmp(head, "GIF8", 4) == 0) {
    return decode_gif(path, head, plan, why);
  }
  paint_object_ptr<GdkPixbufLoader> loader(gdk.loader_new());
  gdk.signal_connect_data(loader.get(), "size-prepared",
                          G_CALLBACK(on_size_prepared), &plan, nullptr,
                          G_CONNECT_DEFAULT);
  gdk.signal_connect_data(loader.get(), "area-prepared",
                          G_CALLBACK(on_area_prepared), &plan, nullptr,
                          G_CONNECT_DEFAULT);
  gdk.signal_connect_data(loader.get(), "area-updated",
                          G_CALLBACK(on_area_updated), &plan, nullptr,
                          G_CONNECT_DEFAULT);
  const std::unique_ptr<guchar[]> buffer(new guchar[chunk_bytes]);
  GError* error = nullptr;
  bool ok = true;
  for (;;) {
    const ssize_t got = read(file.fd, buffer.get(), chunk_bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::string("cannot read it: ") + strerror(errno);
      gdk.loader_close(loader.get(), nullptr);
      return nullptr;
    }
    if (got == 0) break;
    ok = gdk.loader_write(loader.get(), buffer.get(), got, &error);
    if (!ok || plan.too_large) break;
  }
  if (ok) {
    ok = gdk.loader_close(loader.get(), &error);
  } else {
    gdk.loader_close(loader.get(), nullptr);
  }
  GdkPixbuf* pixbuf = gdk.loader_get_pixbuf(loader.get());
  if (plan.too_large) {
    why = too_large_reason(plan);
  } else if (ok && pixbuf != nullptr && is_partial(loader.get(), plan)) {
    why = "the file is cut short";
  } else if (ok && pixbuf != nullptr) {
    gdk.clear_error(&error);
    return pixbuf_ptr(static_cast<GdkPixbuf*>(gdk.object_ref(pixbuf)));
  } else if (error != nullptr &&
             strstr(error->message, "Backing store not supported")) {
    // libjpeg's 1 GiB cap on the whole-picture buffer a progressive JPEG
    // needs.
    why = progressive_too_large(plan.width, plan.height);
  } else {
    why = decode_failure(gdk, error);
  }
  gdk.clear_error(&error);
  return nullptr;
}

// True for the EXIF orientations that turn the picture a quarter turn.
bool is_sideways(const pixbuf_paint_library& gdk, GdkPixbuf* pixbuf) {
  const char* orientation = gdk.get_option(pixbuf, "orientation");
  const int value = orientation != nullptr ? atoi(orientation) : 1;
  return value >= 5 && value <= 8;
}

}  // namespace

std::string progressive_too_large(long long width, long long height) {
  return std::to_string(width) + " x " + std::to_string(height) +
         " pixels is too large to decode as a progressive JPEG; save it as a "
         "baseline JPEG or scale it down to use it";
}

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

picture_ptr picture_in_buffer(unsigned char* buffer,
                              const unsigned char* pixels, int width,
                              int height, int stride, int channels) {
  picture_ptr picture(new picture_image);
  picture->width = width;
  picture->height = height;
  picture->stride = stride;
  picture->channels = channels;
  picture->pixels = pixels;
  picture->owner.reset(buffer, free);
  return picture;
}

picture_ptr picture_of_pixbuf(const pixbuf_paint_library& gdk,
                              GdkPixbuf* pixbuf) {
  picture_ptr picture(new picture_image);
  picture->width = gdk.get_width(pixbuf);
  picture->height = gdk.get_height(pixbuf);
  picture->stride = gdk.get_rowstride(pixbuf);
  picture->channels = gdk.get_n_channels(pixbuf);
  picture->pixels = gdk.read_pixels(pixbuf);
  picture->owner.reset(pixbuf, gdk.object_unref);
  return picture;
}

picture_ptr turned_upright(const picture_image& picture) {
  const int o = picture.orientation;
  const int w = picture.width, h = picture.height;
  const int channels = picture.channels;
  const int out_width = o >= 5 ? h : w;
  const int out_height = o >= 5 ? w : h;
  const size_t stride =
      (static_cast<size_t>(out_width) * channels + 3) & ~size_t{3};
  auto* out = static_cast<unsigned char*>(malloc(stride * out_height));
  if (out == nullptr) return nullptr;
  for (int y = 0; y < out_height; ++y) {
    unsigned char* row = out + y * stride;
    for (int x = 0; x < out_width; ++x) {
      // The stored pixel shown at (x, y).
      int sx = x, sy = y;
      switch (o) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y, sy = x;
          break;
        case 6:
          sx = y, sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y, sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y, sy = x;
          break;
      }
      memcpy(row + x * channels,
             picture.pixels + static_cast<size_t>(sy) * picture.stride +
                 static_cast<size_t>(sx) * channels,
             channels);
    }
  }
  return picture_in_buffer(out, out, out_width, out_height,
                           static_cast<int>(stride), channels);
}

GdkPixbuf* pixbuf_over(const pixbuf_paint_library& gdk,
                       const picture_image& picture) {
  return gdk.new_from_data(picture.pixels, GDK_COLORSPACE_RGB,
                           picture.channels == 4, 8, picture.width,
                           picture.height, picture.stride, nullptr, nullptr);
}

picture_ptr decode_covering(const std::string& path,
                            const std::vector<monitor_area>& monitors,
                            std::string& why) {
  if (picture_ptr png = decode_png_fast(path)) return png;
  std::string refused;
  if (picture_ptr jpeg = decode_jpeg_covering(path, monitors, refused)) {
    if (jpeg->orientation == 1) return jpeg;
    picture_ptr upright = turned_upright(*jpeg);
    return upright ? std::move(upright) : std::move(jpeg);
  }
  // Never handed on, where GdkPixbuf's loader would fill it with grey.
  if (!refused.empty()) {
    why = refused;
    return nullptr;
  }
  why = over_whole_decode_budget(path);
  if (!why.empty()) return nullptr;
  const pixbuf_paint_library* gdk = load_pixbuf_paint_library(why);
  if (gdk == nullptr) return nullptr;
  decode_plan plan;
  plan.monitors = &monitors;
  plan.gdk = gdk;
  pixbuf_ptr stored = decode_once(path, plan, why);
  // The orientation is known only after the decode: a sideways picture
  // reduced for the wrong shape may fall short, so it is decoded again.
  if (stored && plan.reduction > 1 && is_sideways(*gdk, stored.get())) {
    double cover_width = 0, cover_height = 0;
    cover_size(plan.height, plan.width, monitors, cover_height, cover_width);
    if (jpeg_reduction(plan.width, plan.height, cover_width, cover_height) <
        plan.reduction) {
      decode_plan sideways_plan;
      sideways_plan.monitors = &monitors;
      sideways_plan.gdk = gdk;
      sideways_plan.sideways = true;
      stored = decode_once(path, sideways_plan, why);
    }
  }
  if (!stored) return nullptr;
  GdkPixbuf* upright = gdk->apply_embedded_orientation(stored.get());
  return picture_of_pixbuf(*gdk,
                           upright != nullptr ? upright : stored.release());
}
