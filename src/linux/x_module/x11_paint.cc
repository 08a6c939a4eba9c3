#include "linux/x_module/x11_paint.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>
#include <pixman.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "linux/support/x11.h"

namespace {

// Rows of the root sent in one XPutImage: the buffers stay small and warm
// instead of faulting in a root-sized image.
constexpr int strip_rows = 64;

constexpr int host_byte_order =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;

struct image_destroyer {
  void operator()(XImage* p) const { XDestroyImage(p); }
};
using image_ptr = std::unique_ptr<XImage, image_destroyer>;

struct pixman_image_deleter {
  void operator()(pixman_image_t* p) const { pixman_image_unref(p); }
};
using pixman_ptr = std::unique_ptr<pixman_image_t, pixman_image_deleter>;

// How a monitor shows the picture: scale, and the picture pixels cropped off
// its left and top.
struct monitor_crop {
  monitor_area area;
  double scale, left, top;
};

monitor_crop crop_for(const monitor_area& m, int width, int height) {
  const double scale = std::max(static_cast<double>(m.width) / width,
                                static_cast<double>(m.height) / height);
  return {m, scale, (width - m.width / scale) / 2,
          (height - m.height / scale) / 2};
}

// True when the image's pixels are pixman's x8r8g8b8 (24- and 32-bit
// TrueColor on nearly every server), which its fast bilinear path writes.
bool is_x8r8g8b8(const Visual* visual, const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == host_byte_order &&
         visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
         visual->blue_mask == 0xff;
}

// Rows and columns [x0, x1) x [y0, y1) of picture as x8r8g8b8 in out, on
// black where the picture is transparent.
void widen(const picture_image* picture, int x0, int x1, int y0, int y1,
           uint32_t* out) {
  const int stride = picture->stride;
  const int channels = picture->channels;
  const bool alpha = channels == 4;
  const unsigned char* pixels = picture->pixels;
  for (int y = y0; y < y1; ++y) {
    const unsigned char* p =
        pixels + static_cast<size_t>(y) * stride + x0 * channels;
    if (alpha) {
      for (int x = x0; x < x1; ++x, p += channels) {
        const unsigned a = p[3];
        *out++ = 0xff000000u | (p[0] * a + 127) / 255 << 16 |
                 (p[1] * a + 127) / 255 << 8 | (p[2] * a + 127) / 255;
      }
    } else {
      for (int x = x0; x < x1; ++x, p += channels) {
        *out++ =
            0xff000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      }
    }
  }
}

// Picture columns one pixman call reads at most: its coordinates are 16.16
// fixed point, so a wider source (a 40000-pixel row) wraps and draws black.
constexpr int source_columns = 8192;

// Monitor rows [row0, row1) and columns [col0, col1) of crop, resampled
// bilinearly by pixman into strip, whose first row is the monitor's row
// strip_top. Only the picture's rows and columns those pixels read are
// widened, into scratch, so pixman's coordinates stay small.
void resample_part(const picture_image* picture, const monitor_crop& crop,
                   int row0, int row1, int col0, int col1, int strip_top,
                   XImage* strip, std::vector<uint32_t>& scratch) {
  const int width = picture->width;
  const int height = picture->height;
  const double left = crop.left + col0 / crop.scale;
  const double top = crop.top + row0 / crop.scale;
  // Bilinear reads the pixel beyond each sample point too.
  const int x0 = std::max(static_cast<int>(std::floor(left)) - 1, 0);
  const int x1 = std::min(
      static_cast<int>(std::ceil(crop.left + col1 / crop.scale)) + 1, width);
  const int y0 = std::max(static_cast<int>(std::floor(top)) - 1, 0);
  const int y1 = std::min(
      static_cast<int>(std::ceil(crop.top + row1 / crop.scale)) + 1, height);
  scratch.resize(static_cast<size_t>(x1 - x0) * (y1 - y0));
  widen(picture, x0, x1, y0, y1, scratch.data());

  pixman_ptr source(pixman_image_create_bits(PIXMAN_x8r8g8b8, x1 - x0, y1 - y0,
                                             scratch.data(), (x1 - x0) * 4));
  pixman_ptr target(pixman_image_create_bits(
      PIXMAN_x8r8g8b8, strip->width, strip->height,
      reinterpret_cast<uint32_t*>(strip->data), strip->bytes_per_line));
  // Maps the part's pixels to picture pixels, centre to centre.
  pixman_transform_t transform;
  pixman_transform_init_identity(&transform);
  transform.matrix[0][0] = pixman_double_to_fixed(1 / crop.scale);
  transform.matrix[1][1] = pixman_double_to_fixed(1 / crop.scale);
  transform.matrix[0][2] = pixman_double_to_fixed(left - x0);
  transform.matrix[1][2] = pixman_double_to_fixed(top - y0);
  pixman_image_set_transform(source.get(), &transform);
  pixman_image_set_filter(source.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_PAD);
  pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, target.get(),
                           0, 0, 0, 0, crop.area.x + col0, row0 - strip_top,
                           col1 - col0, row1 - row0);
}

// Monitor rows [row0, row1) of crop into strip, in parts of at most
// source_columns picture columns.
void resample_rows(const picture_image* picture, const monitor_crop& crop,
                   int row0, int row1, int strip_top, XImage* strip,
                   std::vector<uint32_t>& scratch) {
  const int columns =
      std::clamp(static_cast<int>(source_columns * std::min(crop.scale, 1.0)),
                 1, source_columns);
  for (int col0 = 0; col0 < crop.area.width; col0 += columns) {
    resample_part(picture, crop, row0, row1, col0,
                  std::min(col0 + columns, crop.area.width), strip_top, strip,
                  scratch);
  }
}

// The longest side of a picture, or of the root, the server scales: a
// pixmap's sides are 16 bits and the server's regions signed 16-bit, so a
// 32767-pixel source or target already draws nothing and a longer pixmap
// cannot be made.
constexpr int max_server_side = 32766;

// Pixels of a picture sent to the server in one XPutImage.
constexpr int upload_pixels = 256 * 1024;

// True when the server can scale the picture itself: then a picture smaller
// than the root travels as it is, not as a root-sized image.
bool has_render(Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  return XRenderQueryExtension(display, &event_base, &error_base) &&
         XRenderQueryVersion(display, &major, &minor) &&
         (major > 0 || minor >= 10);  // RepeatPad came in 0.10
}

// Uploads picture into a pixmap of its own size: None when the server,
// short of memory, refuses it (then the program scales the picture itself).
Pixmap upload_picture(Display* display, Visual* visual, int depth, Drawable on,
                      const picture_image* picture, std::string& why) {
  const int picture_width = picture->width;
  const int picture_height = picture->height;
  const int rows =
      std::max(1, std::min(picture_height, upload_pixels / picture_width));
  image_ptr upload(XCreateImage(display, visual, depth, ZPixmap, 0, nullptr,
                                picture_width, rows, 32, picture_width * 4));
  if (!upload) {
    why = "cannot make an X image of depth " + std::to_string(depth);
    return None;
  }
  upload->data =
      static_cast<char*>(malloc(static_cast<size_t>(picture_width) * rows * 4));
  if (upload->data == nullptr) {
    why = "not enough memory for the X image";
    return None;
  }
  const Pixmap source_pixmap =
      XCreatePixmap(display, on, picture_width, picture_height, depth);
  if (std::string refused; !x_sync_ok(display, "", refused)) {
    forget_x_errors();
    return None;
  }
  GC gc = XCreateGC(display, source_pixmap, 0, nullptr);
  for (int top = 0; top < picture_height; top += rows) {
    const int bottom = std::min(top + rows, picture_height);
    widen(picture, 0, picture_width, top, bottom,
          reinterpret_cast<uint32_t*>(upload->data));
    XPutImage(display, source_pixmap, gc, upload.get(), 0, 0, 0, top,
              picture_width, bottom - top);
  }
  XFreeGC(display, gc);
  return source_pixmap;
}

// The same crops as resample_rows, drawn by the server's RENDER: each
// monitor's picture uploaded once (a run of monitors sharing one picture
// shares its upload), then scaled onto its monitor of pixmap.
bool paint_on_server(Display* display, Visual* visual, int depth, Pixmap pixmap,
                     int width, int height,
                     const std::vector<monitor_crop>& crops, bool tiled,
                     const std::vector<const picture_image*>& pictures,
                     std::string& why) {
  XRenderPictFormat* format = XRenderFindVisualFormat(display, visual);
  if (format == nullptr) return false;
  const Picture target =
      XRenderCreatePicture(display, pixmap, format, 0, nullptr);
  if (!tiled) {
    const XRenderColor black{0, 0, 0, 0xffff};
    XRenderFillRectangle(display, PictOpSrc, target, &black, 0, 0, width,
                         height);
  }
  Pixmap source_pixmap = None;
  Picture source = None;
  const auto free_source = [&] {
    if (source != None) XRenderFreePicture(display, source);
    if (source_pixmap != None) XFreePixmap(display, source_pixmap);
    source = None;
    source_pixmap = None;
  };
  bool painted = true;
  for (size_t i = 0; i < crops.size() && painted; ++i) {
    if (i == 0 || pictures[i] != pictures[i - 1]) {
      free_source();
      source_pixmap =
          upload_picture(display, visual, depth, pixmap, pictures[i], why);
      if (source_pixmap == None) {
        painted = false;
        break;
      }
      XRenderPictureAttributes pad{};
      pad.repeat = RepeatPad;
      source =
          XRenderCreatePicture(display, source_pixmap, format, CPRepeat, &pad);
      XRenderSetPictureFilter(display, source, FilterBilinear, nullptr, 0);
    }
    const monitor_crop& crop = crops[i];
    XTransform transform{
        {{XDoubleToFixed(1 / crop.scale), 0, XDoubleToFixed(crop.left)},
         {0, XDoubleToFixed(1 / crop.scale), XDoubleToFixed(crop.top)},
         {0, 0, XDoubleToFixed(1)}}};
    XRenderSetPictureTransform(display, source, &transform);
    XRenderComposite(display, PictOpSrc, source, None, target, 0, 0, 0, 0,
                     crop.area.x, crop.area.y, crop.area.width,
                     crop.area.height);
  }
  free_source();
  XRenderFreePicture(display, target);
  return painted;
}

// Where one colour channel sits in a pixel of the visual: 256 entries
// mapping an 8-bit value to its bits in place.
struct channel_table {
  unsigned long bits[256];
};

channel_table make_channel_table(unsigned long mask) {
  channel_table table{};
  if (mask == 0) return table;
  int shift = 0;
  while (!(mask >> shift & 1)) ++shift;
  const unsigned long top = mask >> shift;
  for (unsigned value = 0; value < 256; ++value) {
    table.bits[value] = ((value * top + 127) / 255) << shift;
  }
  return table;
}

// The visual's three channel tables.
struct pixel_layout {
  channel_table red, green, blue;
};

// Rows [row0, row1) of picture, already scaled to its monitor, written at
// column x of strip's row out_row onwards in the visual's layout and the
// image's byte order; whole 16- and 32-bit words where the order is the
// host's, as on nearly every server.
void convert_rows(const picture_image* picture, const pixel_layout& layout,
                  int row0, int row1, int x, int out_row, XImage* image) {
  const int width = picture->width;
  const int stride = picture->stride;
  const int channels = picture->channels;
  const unsigned char* pixels = picture->pixels;
  const int bits = image->bits_per_pixel;
  const bool native = image->byte_order == host_byte_order;
  const int bytes_per_pixel = bits / 8;
  for (int y = row0; y < row1; ++y, ++out_row) {
    const unsigned char* in = pixels + static_cast<size_t>(y) * stride;
    char* row =
        image->data + static_cast<size_t>(out_row) * image->bytes_per_line;
    auto pixel_at = [&](int i) {
      const unsigned char* p = in + i * channels;
      return layout.red.bits[p[0]] | layout.green.bits[p[1]] |
             layout.blue.bits[p[2]];
    };
    if (bits == 32 && native) {
      auto* out = reinterpret_cast<uint32_t*>(row) + x;
      for (int i = 0; i < width; ++i) out[i] = pixel_at(i);
    } else if (bits == 16 && native) {
      auto* out = reinterpret_cast<uint16_t*>(row) + x;
      for (int i = 0; i < width; ++i) out[i] = pixel_at(i);
    } else if (bits % 8 == 0) {
      auto* out = reinterpret_cast<unsigned char*>(row) + x * bytes_per_pixel;
      for (int i = 0; i < width; ++i) {
        const unsigned long pixel = pixel_at(i);
        for (int b = 0; b < bytes_per_pixel; ++b) {
          const int shift = image->byte_order == LSBFirst
                                ? 8 * b
                                : 8 * (bytes_per_pixel - 1 - b);
          *out++ = static_cast<unsigned char>(pixel >> shift);
        }
      }
    } else {
      for (int i = 0; i < width; ++i) {
        XPutPixel(image, x + i, out_row, pixel_at(i));
      }
    }
  }
}

// The crop of picture that covers crop's monitor, scaled to its size with
// GdkPixbuf, on black where the picture is transparent.
picture_ptr scale_to_monitor(const pixbuf_paint_library& gdk,
                             const picture_image* picture,
                             const monitor_crop& crop) {
  const int width = crop.area.width;
  const int height = crop.area.height;
  const paint_object_ptr<GdkPixbuf> source(pixbuf_over(gdk, *picture));
  GdkPixbuf* filled = gdk.make(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!source || filled == nullptr) {
    if (filled != nullptr) gdk.object_unref(filled);
    return nullptr;
  }
  const double offset_x = -crop.left * crop.scale;
  const double offset_y = -crop.top * crop.scale;
  if (picture->channels == 4) {
    gdk.fill(filled, 0x000000ff);
    gdk.composite(source.get(), filled, 0, 0, width, height, offset_x, offset_y,
                  crop.scale, crop.scale, GDK_INTERP_BILINEAR, 255);
  } else {
    gdk.scale(source.get(), filled, 0, 0, width, height, offset_x, offset_y,
              crop.scale, crop.scale, GDK_INTERP_BILINEAR);
  }
  return picture_of_pixbuf(gdk, filled);
}

// True when the monitors cover the root without overlapping (one monitor,
// or outputs side by side): then no pixel is left black, and filling the
// root first would cost a root-sized fill for nothing.
bool tile_root(const std::vector<monitor_area>& monitors, int width,
               int height) {
  long long area = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const monitor_area& a = monitors[i];
    area += static_cast<long long>(a.width) * a.height;
    for (size_t j = 0; j < i; ++j) {
      const monitor_area& b = monitors[j];
      if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
          b.y < a.y + a.height) {
        return false;
      }
    }
  }
  // The monitors lie within the root (distinct_monitors clips them).
  return area == static_cast<long long>(width) * height;
}

}  // namespace

bool paint_monitors(Display* display, Visual* visual, int depth, Pixmap pixmap,
                    int width, int height,
                    const std::vector<monitor_area>& monitors,
                    const picture_image* picture, std::string& why) {
  return paint_each_monitor(
      display, visual, depth, pixmap, width, height, monitors,
      std::vector<const picture_image*>(monitors.size(), picture), why);
}

bool paint_each_monitor(Display* display, Visual* visual, int depth,
                        Pixmap pixmap, int width, int height,
                        const std::vector<monitor_area>& monitors,
                        const std::vector<const picture_image*>& pictures,
                        std::string& why) {
  const int rows = std::min(strip_rows, height);
  image_ptr strip(XCreateImage(display, visual, depth, ZPixmap, 0, nullptr,
                               width, rows, BitmapPad(display), 0));
  if (!strip) {
    why = "cannot make an X image of depth " + std::to_string(depth);
    return false;
  }
  strip->data = static_cast<char*>(
      calloc(static_cast<size_t>(strip->bytes_per_line), rows));
  if (strip->data == nullptr) {
    why = "not enough memory for the X image";
    return false;
  }
  std::vector<monitor_crop> crops;
  // What the server would be sent: each run of monitors sharing a picture
  // uploads it once.
  long long upload = 0;
  int longest = std::max(width, height);
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int picture_width = pictures[i]->width;
    const int picture_height = pictures[i]->height;
    crops.push_back(crop_for(monitors[i], picture_width, picture_height));
    if (i == 0 || pictures[i] != pictures[i - 1]) {
      upload += static_cast<long long>(picture_width) * picture_height;
    }
    longest = std::max({longest, picture_width, picture_height});
  }
  // Other layouts (15, 16 and 30 bits) scale each monitor whole with
  // GdkPixbuf first, then convert a pixel at a time.
  const bool fast = is_x8r8g8b8(visual, strip.get());
  const bool tiled = tile_root(monitors, width, height);
  if (fast && longest <= max_server_side &&
      upload < static_cast<long long>(width) * height && has_render(display)) {
    why.clear();
    if (paint_on_server(display, visual, depth, pixmap, width, height, crops,
                        tiled, pictures, why)) {
      return true;
    }
    if (!why.empty()) return false;
  }
  std::vector<picture_ptr> scaled;
  std::unique_ptr<pixel_layout> layout;
  if (!fast) {
    const pixbuf_paint_library* gdk = load_pixbuf_paint_library(why);
    if (gdk == nullptr) return false;
    layout.reset(new pixel_layout{make_channel_table(visual->red_mask),
                                  make_channel_table(visual->green_mask),
                                  make_channel_table(visual->blue_mask)});
    for (const monitor_crop& crop : crops) {
      scaled.push_back(scale_to_monitor(*gdk, pictures[scaled.size()], crop));
      if (!scaled.back()) {
        why = "not enough memory for a picture the size of the monitor";
        return false;
      }
    }
  }
  std::vector<uint32_t> scratch;
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  for (int top = 0; top < height; top += rows) {
    const int bottom = std::min(top + rows, height);
    if (!tiled) {
      memset(strip->data, 0, static_cast<size_t>(strip->bytes_per_line) * rows);
    }
    for (size_t i = 0; i < crops.size(); ++i) {
      const monitor_area& m = crops[i].area;
      const int row0 = std::max(top, m.y) - m.y;
      const int row1 = std::min(bottom, m.y + m.height) - m.y;
      if (row0 >= row1) continue;
      if (fast) {
        resample_rows(pictures[i], crops[i], row0, row1, top - m.y, strip.get(),
                      scratch);
      } else {
        convert_rows(scaled[i].get(), *layout, row0, row1, m.x,
                     m.y + row0 - top, strip.get());
      }
    }
    XPutImage(display, pixmap, gc, strip.get(), 0, 0, 0, top, width,
              bottom - top);
  }
  XFreeGC(display, gc);
  return true;
}
