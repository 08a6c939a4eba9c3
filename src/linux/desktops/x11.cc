#include "linux/support/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "linux/desktop.h"
#include "linux/support/glib_ptr.h"

namespace {

using pixbuf_ptr = gobject_ptr<GdkPixbuf>;

struct image_destroyer {
  void operator()(XImage* p) const { XDestroyImage(p); }
};
using image_ptr = std::unique_ptr<XImage, image_destroyer>;

// The picture decoded, turned upright and scaled to cover width x height,
// centred and cropped, on black where it is transparent.
pixbuf_ptr fill_picture(const std::string& path, int width, int height,
                        std::string& why) {
  GError* error = nullptr;
  pixbuf_ptr decoded(gdk_pixbuf_new_from_file(path.c_str(), &error));
  if (!decoded) {
    why = error->message;
    g_error_free(error);
    return nullptr;
  }
  pixbuf_ptr upright(gdk_pixbuf_apply_embedded_orientation(decoded.get()));
  GdkPixbuf* source = upright ? upright.get() : decoded.get();
  const int source_width = gdk_pixbuf_get_width(source);
  const int source_height = gdk_pixbuf_get_height(source);
  const double scale = std::max(static_cast<double>(width) / source_width,
                                static_cast<double>(height) / source_height);
  pixbuf_ptr filled(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  if (!filled) {
    why = "not enough memory for a picture the size of the screen";
    return nullptr;
  }
  const double offset_x = (width - source_width * scale) / 2;
  const double offset_y = (height - source_height * scale) / 2;
  if (gdk_pixbuf_get_has_alpha(source)) {
    gdk_pixbuf_fill(filled.get(), 0x000000ff);
    gdk_pixbuf_composite(source, filled.get(), 0, 0, width, height, offset_x,
                         offset_y, scale, scale, GDK_INTERP_BILINEAR, 255);
  } else {
    gdk_pixbuf_scale(source, filled.get(), 0, 0, width, height, offset_x,
                     offset_y, scale, scale, GDK_INTERP_BILINEAR);
  }
  return filled;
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

constexpr int host_byte_order =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;

// Writes the picture's pixels into image, in the visual's layout and the
// image's byte order; whole 16- and 32-bit words where the order is the
// host's, as on nearly every server.
void fill_image(GdkPixbuf* picture, const Visual* visual, XImage* image) {
  const channel_table red = make_channel_table(visual->red_mask);
  const channel_table green = make_channel_table(visual->green_mask);
  const channel_table blue = make_channel_table(visual->blue_mask);
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const guchar* pixels = gdk_pixbuf_read_pixels(picture);
  const int bits = image->bits_per_pixel;
  const bool native = image->byte_order == host_byte_order;
  const int bytes_per_pixel = bits / 8;
  for (int y = 0; y < height; ++y) {
    const guchar* in = pixels + static_cast<size_t>(y) * stride;
    char* row = image->data + static_cast<size_t>(y) * image->bytes_per_line;
    auto pixel_at = [&](int x) {
      const guchar* p = in + x * channels;
      return red.bits[p[0]] | green.bits[p[1]] | blue.bits[p[2]];
    };
    if (bits == 32 && native) {
      auto* out = reinterpret_cast<uint32_t*>(row);
      for (int x = 0; x < width; ++x) out[x] = pixel_at(x);
    } else if (bits == 16 && native) {
      auto* out = reinterpret_cast<uint16_t*>(row);
      for (int x = 0; x < width; ++x) out[x] = pixel_at(x);
    } else if (bits % 8 == 0) {
      auto* out = reinterpret_cast<unsigned char*>(row);
      for (int x = 0; x < width; ++x) {
        const unsigned long pixel = pixel_at(x);
        for (int b = 0; b < bytes_per_pixel; ++b) {
          const int shift = image->byte_order == LSBFirst
                                ? 8 * b
                                : 8 * (bytes_per_pixel - 1 - b);
          *out++ = static_cast<unsigned char>(pixel >> shift);
        }
      }
    } else {
      for (int x = 0; x < width; ++x) XPutPixel(image, x, y, pixel_at(x));
    }
  }
}

// The pixmap both root properties name, or None when they name none or
// different ones (then it is not ours to free).
Pixmap shared_root_pixmap(Display* display, Window root) {
  const Atom atoms[2] = {XInternAtom(display, "_XROOTPMAP_ID", False),
                         XInternAtom(display, "ESETROOT_PMAP_ID", False)};
  Pixmap named[2] = {None, None};
  for (int i = 0; i < 2; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, atoms[i], 0, 1, False, XA_PIXMAP,
                           &type, &format, &count, &left, &data) == Success &&
        type == XA_PIXMAP && format == 32 && count == 1) {
      named[i] = *reinterpret_cast<unsigned long*>(data);
    }
    if (data != nullptr) XFree(data);
  }
  return named[0] == named[1] ? named[0] : None;
}

// True when id is a live pixmap. Asked before this connection makes any
// drawable, so a live one belongs to another client: a stale id can fall
// in this connection's own range, and killing that would end this process.
bool is_live_pixmap(Display* display, Drawable id) {
  Window root;
  int x, y;
  unsigned width, height, border, depth;
  XWindowAttributes attributes;
  const bool drawable = XGetGeometry(display, id, &root, &x, &y, &width,
                                     &height, &border, &depth) != 0;
  // A window with that id is some program's, not a setter's pixmap.
  const bool window =
      drawable && XGetWindowAttributes(display, id, &attributes) != 0;
  XSync(display, False);
  forget_x_errors();
  return drawable && !window;
}

// Paints the root window of display's default screen with the picture and
// leaves the pixmap behind for the session; false with the reason in why.
// The server stays grabbed from reading the previous pixmap until this
// connection closes, so that runs at once never both keep theirs.
bool paint_root(Display* display, const std::string& image_path,
                std::string& why) {
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  XVisualInfo wanted{};
  wanted.visualid = XVisualIDFromVisual(visual);
  int found = 0;
  XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &wanted, &found);
  const int visual_class = info != nullptr ? info->c_class : -1;
  if (info != nullptr) XFree(info);
  if (visual_class != TrueColor && visual_class != DirectColor) {
    why = "the screen's visual has no fixed colours (depth " +
          std::to_string(depth) + "), which is not supported";
    return false;
  }

  const pixbuf_ptr picture = fill_picture(image_path, width, height, why);
  if (!picture) return false;
  image_ptr image(XCreateImage(display, visual, depth, ZPixmap, 0, nullptr,
                               width, height, BitmapPad(display), 0));
  if (!image) {
    why = "cannot make an X image of depth " + std::to_string(depth);
    return false;
  }
  image->data = static_cast<char*>(
      malloc(static_cast<size_t>(image->bytes_per_line) * height));
  if (image->data == nullptr) {
    why = "not enough memory for the X image";
    return false;
  }
  fill_image(picture.get(), visual, image.get());

  XGrabServer(display);
  const Pixmap previous = shared_root_pixmap(display, root);
  if (previous != None && is_live_pixmap(display, previous)) {
    // Ends the retained client an earlier run left, and its pixmap.
    XKillClient(display, previous);
    if (!x_sync_ok(display, "freeing the previous wallpaper", why))
      return false;
  }
  const Pixmap pixmap = XCreatePixmap(display, root, width, height, depth);
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, gc, image.get(), 0, 0, 0, 0, width, height);
  XFreeGC(display, gc);
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    XChangeProperty(display, root, XInternAtom(display, name, False), XA_PIXMAP,
                    32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
  }
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  if (!x_sync_ok(display, "painting the root window", why)) return false;
  // The pixmap must outlive this connection; the next run frees it.
  XSetCloseDownMode(display, RetainPermanent);
  return x_sync_ok(display, "keeping the pixmap", why);
}

bool set_x11_wallpaper(const std::string& image_path, std::string& why) {
  const x_error_scope errors("X11");
  // A fresh connection each run: killing the previous run's client from
  // the connection that made it would end this process.
  display_ptr display = open_display(why);
  return display && paint_root(display.get(), image_path, why);
}

}  // namespace

// Window managers that draw no background of their own; a bare X session
// with none of these names is found from DISPLAY.
constexpr const char* x11_names[] = {
    "i3",      "openbox", "bspwm",  "awesome", "dwm",  "herbstluftwm",
    "fluxbox", "icewm",   "xmonad", "fvwm",    nullptr};

const desktop_backend x11_desktop{"X11", x11_names,
                                  sets_or_refuses<set_x11_wallpaper>, nullptr};
