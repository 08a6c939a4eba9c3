/* The bare X11 floor: decode the picture (a JPEG at the smallest of
 * libjpeg's reduced sizes that still covers the screen), sample it to cover
 * the screen (nearest pixel, centre crop) straight into an XImage, one
 * XPutImage into a pixmap, and that pixmap as the root window's background.
 * Usage: xputimage_floor PICTURE */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc != 2) return 64;
  Display *display = XOpenDisplay(NULL);
  if (display == NULL) return 1;
  int screen = DefaultScreen(display);
  int width = DisplayWidth(display, screen);
  int height = DisplayHeight(display, screen);
  int w = 0, h = 0;
  GdkPixbufFormat *format = gdk_pixbuf_get_file_info(argv[1], &w, &h);
  if (format == NULL) return 2;
  int d = 1;
  if (strcmp(gdk_pixbuf_format_get_name(format), "jpeg") == 0) {
    /* Asked for exactly ceil(w/d) x ceil(h/d), libjpeg decodes at 1/d. */
    for (d = 8; d > 1; d /= 2) {
      if ((w + d - 1) / d >= width && (h + d - 1) / d >= height) break;
    }
  }
  GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file_at_size(
      argv[1], (w + d - 1) / d, (h + d - 1) / d, NULL);
  if (pixbuf == NULL) return 2;
  const guchar *pixels = gdk_pixbuf_read_pixels(pixbuf);
  int pw = gdk_pixbuf_get_width(pixbuf), ph = gdk_pixbuf_get_height(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  /* Cover: the larger of the two scales, the excess cut evenly. */
  double scale = (double)width / pw > (double)height / ph
                     ? (double)width / pw
                     : (double)height / ph;
  double x0 = (pw - width / scale) / 2, y0 = (ph - height / scale) / 2;
  uint32_t *rows = malloc((size_t)width * height * 4);
  for (int y = 0; y < height; ++y) {
    const guchar *row = pixels + (size_t)(int)(y0 + y / scale) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar *p = row + (int)(x0 + x / scale) * channels;
      rows[(size_t)y * width + x] = (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
    }
  }
  Window root = RootWindow(display, screen);
  int depth = DefaultDepth(display, screen);
  XImage *image = XCreateImage(display, DefaultVisual(display, screen), depth,
                               ZPixmap, 0, (char *)rows, width, height, 32, 0);
  Pixmap pixmap = XCreatePixmap(display, root, width, height, depth);
  GC gc = XCreateGC(display, pixmap, 0, NULL);
  XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, width, height);
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  XFreePixmap(display, pixmap);
  XSync(display, False);
  XDestroyImage(image);
  g_object_unref(pixbuf);
  XCloseDisplay(display);
  return 0;
}
