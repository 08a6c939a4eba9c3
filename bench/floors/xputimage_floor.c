/* The bare X11 floor: decode the picture to the screen's size with GdkPixbuf
 * (a JPEG at its reduced size where that covers it), one XPutImage into a
 * pixmap, and that pixmap as the root window's background.
 * Usage: xputimage_floor PICTURE */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdint.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  if (argc != 2) return 64;
  Display *display = XOpenDisplay(NULL);
  if (display == NULL) return 1;
  int screen = DefaultScreen(display);
  int width = DisplayWidth(display, screen);
  int height = DisplayHeight(display, screen);
  GdkPixbuf *pixbuf =
      gdk_pixbuf_new_from_file_at_scale(argv[1], width, height, FALSE, NULL);
  if (pixbuf == NULL) return 2;
  const guchar *pixels = gdk_pixbuf_read_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  uint32_t *rows = malloc((size_t)width * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar *p = pixels + y * stride + x * channels;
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
