// The real program painting the root window of a real Xvfb, alone or under
// a window manager. x11_test.sh starts the server once for the binary.
#include <errno.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "encoded_picture.h"
#include "huge_picture.h"
#include "linux/picture_check.h"
#include "linux/support/deadline.h"
#include "linux/support/glib_ptr.h"
#include "linux/x_module/x11_decode.h"
#include "linux/x_module/x11_monitors.h"
#include "linux/x_module/x11_paint.h"
#include "linux/x_module/x_module.h"
#include "picture_support.h"

// After GoogleTest: Xlib's macros (None, Bool, Status) break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "linux/support/x11.h"

// libXRes ships without headers here (libxres1 only): its two calls used
// below, as its API documents them.
extern "C" {
struct XResClient {
  XID resource_base;
  XID resource_mask;
};
Bool XResQueryExtension(Display* display, int* event_base, int* error_base);
Status XResQueryClients(Display* display, int* num_clients,
                        XResClient** clients);
struct XResClientIdSpec {
  XID client;
  unsigned int mask;
};
struct XResClientIdValue {
  XResClientIdSpec spec;
  long length;
  void* value;
};
constexpr unsigned int XRES_CLIENT_ID_PID_MASK = 1 << 1;
Status XResQueryClientIds(Display* display, long num_specs,
                          XResClientIdSpec* client_specs, long* num_ids,
                          XResClientIdValue** client_ids);
pid_t XResGetClientPid(XResClientIdValue* value);
void XResClientIdsDestroy(long num_ids, XResClientIdValue* client_ids);
}

namespace {

using pixbuf_ptr = gobject_ptr<GdkPixbuf>;

// A decoded picture copied into a GdkPixbuf of the same layout (stride
// included), for the checks below.
pixbuf_ptr as_pixbuf(picture_ptr picture) {
  if (!picture) return nullptr;
  const size_t bytes =
      static_cast<size_t>(picture->height - 1) * picture->stride +
      static_cast<size_t>(picture->width) * picture->channels;
  auto* copy = static_cast<guchar*>(g_malloc(bytes));
  memcpy(copy, picture->pixels, bytes);
  return pixbuf_ptr(gdk_pixbuf_new_from_data(
      copy, GDK_COLORSPACE_RGB, picture->channels == 4, 8, picture->width,
      picture->height, picture->stride,
      [](guchar* pixels, gpointer) { g_free(pixels); }, nullptr));
}

// The pixbuf's pixels as a picture to paint, not copied.
picture_image view_of(GdkPixbuf* pixbuf) {
  picture_image picture;
  picture.width = gdk_pixbuf_get_width(pixbuf);
  picture.height = gdk_pixbuf_get_height(pixbuf);
  picture.stride = gdk_pixbuf_get_rowstride(pixbuf);
  picture.channels = gdk_pixbuf_get_n_channels(pixbuf);
  picture.pixels = gdk_pixbuf_read_pixels(pixbuf);
  return picture;
}

constexpr int screen_width = 1024;
constexpr int screen_height = 768;

// Errors on the test's own connections are expected (a freed pixmap) and
// counted here instead of ending the test.
int x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
  ++x_errors;
  return 0;
}

display_ptr open_display(const char* name = nullptr) {
  XSetErrorHandler(count_x_error);
  display_ptr display(XOpenDisplay(name));
  if (!display) ADD_FAILURE() << "cannot open display " << XDisplayName(name);
  return display;
}

std::string env_or(const char* name, const char* fallback) {
  const char* value = getenv(name);
  return value ? value : fallback;
}

// The environment of a run: DISPLAY as the test's, and the session named as
// its window manager would name it (i3 sets XDG_CURRENT_DESKTOP; a bare
// server and openbox here leave it unset).
std::vector<std::string> session_env() {
  std::vector<std::string> env{"DESKTOP_SESSION", "WAYLAND_DISPLAY",
                               "SWAYSOCK"};
  if (env_or("FOLDERWALL_X11_WM", "none") == "i3") {
    env.push_back("XDG_CURRENT_DESKTOP=i3");
  } else {
    env.push_back("XDG_CURRENT_DESKTOP");
  }
  return env;
}

program_result run_in(const std::string& folder,
                      std::vector<std::string> env = session_env()) {
  return run_program({folder, std::move(env)});
}

// A program run that should have set the wallpaper quietly.
void expect_set(const program_result& result) {
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// What the root window shows, as ImageMagick captures it.
pixbuf_ptr screenshot() {
  const std::string path = make_test_dir("shots") + "/root.png";
  const program_result shot = run_command({"import", "-window", "root", path});
  EXPECT_EQ(shot.status, 0) << shot.err;
  GError* error = nullptr;
  pixbuf_ptr pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
  if (!pixbuf) {
    ADD_FAILURE() << "cannot read the screenshot: " << error->message;
    g_error_free(error);
  }
  unlink(path.c_str());
  return pixbuf;
}

uint32_t pixel_at(GdkPixbuf* pixbuf, int x, int y) {
  const guchar* p = gdk_pixbuf_read_pixels(pixbuf) +
                    y * gdk_pixbuf_get_rowstride(pixbuf) +
                    x * gdk_pixbuf_get_n_channels(pixbuf);
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// Colours as close as the screen's depth and JPEG allow.
bool near_colour(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>(a >> shift & 0xff) -
                  static_cast<int>(b >> shift & 0xff);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

int root_depth() {
  display_ptr display = open_display();
  return display ? DefaultDepth(display.get(), DefaultScreen(display.get()))
                 : 0;
}

// 16-bit screens keep 5 or 6 bits a channel: a 5-bit step is 8.2, so a
// rounded channel is off by at most 4.
int colour_tolerance(int extra = 0) {
  return (root_depth() <= 16 ? 4 : 2) + extra;
}

// One root property as stored: None when missing.
struct pixmap_property {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long value = 0;
};

pixmap_property read_root_property(Display* display, const char* name) {
  pixmap_property property;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, DefaultRootWindow(display),
                     XInternAtom(display, name, False), 0, 4, False,
                     AnyPropertyType, &property.type, &property.format,
                     &property.count, &left, &data);
  if (data != nullptr && property.format == 32 && property.count > 0) {
    property.value = *reinterpret_cast<unsigned long*>(data);
  }
  if (data != nullptr) XFree(data);
  return property;
}

// The pixmap both root properties name, after checking they are one PIXMAP
// each and name the same one; 0 when they do not.
Pixmap root_pixmap(Display* display) {
  const pixmap_property xroot = read_root_property(display, "_XROOTPMAP_ID");
  const pixmap_property esetroot =
      read_root_property(display, "ESETROOT_PMAP_ID");
  for (const pixmap_property* p : {&xroot, &esetroot}) {
    EXPECT_EQ(p->type, XA_PIXMAP);
    EXPECT_EQ(p->format, 32);
    EXPECT_EQ(p->count, 1u);
  }
  EXPECT_EQ(xroot.value, esetroot.value);
  return xroot.value == esetroot.value ? xroot.value : 0;
}

bool pixmap_exists(Display* display, Pixmap pixmap) {
  Window root;
  int x, y;
  unsigned width, height, border, depth;
  const int before = x_errors;
  const Status ok = XGetGeometry(display, pixmap, &root, &x, &y, &width,
                                 &height, &border, &depth);
  return ok != 0 && x_errors == before;
}

// The process that opened a client's connection, as the server saw it; -1
// when it cannot tell.
pid_t client_pid(Display* display, XID client) {
  XResClientIdSpec spec{client, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(display, 1, &spec, &count, &ids) != Success) return -1;
  const pid_t pid = count > 0 ? XResGetClientPid(&ids[0]) : -1;
  XResClientIdsDestroy(count, ids);
  return pid;
}

// How many clients the server keeps for programs that have ended: the
// retained ones. Live clients (the server's own, the test's, whatever else
// has the display open meanwhile) are left out; one whose process the
// server cannot tell counts. listing, when given, gets a line per client.
int retained_clients(Display* display, std::string* listing = nullptr) {
  int event_base, error_base;
  if (!XResQueryExtension(display, &event_base, &error_base)) {
    ADD_FAILURE() << "the X server has no X-Resource extension";
    return -1;
  }
  int count = 0;
  XResClient* clients = nullptr;
  if (!XResQueryClients(display, &count, &clients)) {
    ADD_FAILURE() << "XResQueryClients failed";
    return -1;
  }
  int retained = 0;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = client_pid(display, clients[i].resource_base);
    const bool ended = pid <= 0 || (kill(pid, 0) != 0 && errno == ESRCH);
    retained += ended ? 1 : 0;
    if (listing != nullptr) {
      std::string command;
      std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
      std::getline(cmdline, command, '\0');
      char base[32];
      snprintf(base, sizeof base, "%#lx", clients[i].resource_base);
      *listing += std::string("client ") + base + ": process " +
                  std::to_string(pid) + " " +
                  (ended ? "ended (retained)" : command) + "\n";
    }
  }
  XFree(clients);
  return retained;
}

// The server's resident memory in kB, from /proc.
long server_rss_kb() {
  std::ifstream status("/proc/" + env_or("FOLDERWALL_XVFB_PID", "0") +
                       "/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
  }
  ADD_FAILURE() << "no VmRSS for the X server (FOLDERWALL_XVFB_PID)";
  return 0;
}

// A picture made of bands of colour across its width (or down its height).
struct band {
  int from, to;  // in picture pixels along the banded side
  uint32_t rgb;
};

void make_banded_picture(const std::string& path, int width, int height,
                         bool across, const std::vector<band>& bands) {
  pixbuf_ptr pixbuf(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  for (const band& b : bands) {
    pixbuf_ptr part(across ? gdk_pixbuf_new_subpixbuf(pixbuf.get(), b.from, 0,
                                                      b.to - b.from, height)
                           : gdk_pixbuf_new_subpixbuf(pixbuf.get(), 0, b.from,
                                                      width, b.to - b.from));
    gdk_pixbuf_fill(part.get(), b.rgb << 8 | 0xff);
  }
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &error, nullptr)) {
    ADD_FAILURE() << "cannot save " << path << ": " << error->message;
    g_error_free(error);
  }
}

void make_alpha_picture(const std::string& path, uint32_t rgb) {
  pixbuf_ptr pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16));
  gdk_pixbuf_fill(pixbuf.get(), rgb << 8 | 0xff);
  ASSERT_TRUE(
      gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", nullptr, nullptr));
}

// Makes a pixmap on its own connection and names it in the root properties
// as another program would have, then disconnects, keeping the pixmap when
// retain is set. Returns the pixmap.
Pixmap leave_root_pixmap(bool retain, bool set_esetroot) {
  display_ptr display = open_display();
  if (!display) return None;
  Display* d = display.get();
  const Window root = DefaultRootWindow(d);
  const Pixmap pixmap =
      XCreatePixmap(d, root, 8, 8, DefaultDepth(d, DefaultScreen(d)));
  XChangeProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False), XA_PIXMAP,
                  32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pixmap), 1);
  const Atom esetroot = XInternAtom(d, "ESETROOT_PMAP_ID", False);
  if (set_esetroot) {
    XChangeProperty(d, root, esetroot, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
  } else {
    XDeleteProperty(d, root, esetroot);
  }
  if (retain) XSetCloseDownMode(d, RetainPermanent);
  return pixmap;
}

TEST(X11Paint, SolidPicturesFillTheScreen) {
  struct row {
    const char* what;
    uint32_t rgb;
    const char* type;
    bool alpha;
    int jpeg_slack;
  };
  // Channels of distinct values, so a swapped or misplaced mask shows.
  const row rows[] = {
      {"orange png", 0xE07020, "png", false, 0},
      {"teal png", 0x20A0C8, "png", false, 0},
      {"violet jpeg", 0x8030D0, "jpeg", false, 6},
      {"green png with alpha", 0x40C060, "png", true, 0},
      {"blue gif", 0x3060C0, "gif", false, 0},
  };
  display_ptr display = open_display();
  ASSERT_TRUE(display);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("solid ") + r.what);
    const std::string path = dir + "/wall." + (r.alpha ? "png" : r.type);
    if (r.alpha) {
      make_alpha_picture(path, r.rgb);
    } else if (std::string(r.type) == "gif") {  // GdkPixbuf writes no GIF
      char colour[16];
      snprintf(colour, sizeof colour, "xc:#%06X", r.rgb);
      ASSERT_EQ(run_command({"convert", "-size", "16x16", colour, path}).status,
                0);
    } else {
      make_picture(path, r.rgb, 16, 16, r.type);
    }
    expect_set(run_in(dir));

    pixbuf_ptr shot = screenshot();
    ASSERT_TRUE(shot);
    ASSERT_EQ(gdk_pixbuf_get_width(shot.get()), screen_width);
    ASSERT_EQ(gdk_pixbuf_get_height(shot.get()), screen_height);
    const int tolerance = colour_tolerance(r.jpeg_slack);
    const struct {
      const char* where;
      int x, y;
    } points[] = {{"centre", 512, 384},
                  {"top left", 0, 0},
                  {"bottom right", screen_width - 1, screen_height - 1}};
    for (const auto& p : points) {
      const uint32_t seen = pixel_at(shot.get(), p.x, p.y);
      EXPECT_TRUE(near_colour(seen, r.rgb, tolerance))
          << p.where << ": " << hex(seen) << ", wanted " << hex(r.rgb);
    }

    // Both properties name the pixmap now on screen: screen-sized, in the
    // root's depth.
    const Pixmap pixmap = root_pixmap(display.get());
    Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth = 0;
    ASSERT_TRUE(XGetGeometry(display.get(), pixmap, &root, &x, &y, &width,
                             &height, &border, &depth))
        << "the root properties name no pixmap";
    EXPECT_EQ(width, unsigned{screen_width});
    EXPECT_EQ(height, unsigned{screen_height});
    EXPECT_EQ(depth, unsigned(DefaultDepth(display.get(), 0)));
  }
}

void add_exif_orientation(const std::string& path, int orientation);

// On a 24-bit screen the module's own readers decode a PNG and a JPEG, and
// turn a JPEG upright, without GdkPixbuf ever being loaded (LD_DEBUG=files);
// a WebP still paints, through GdkPixbuf opened for it.
TEST(X11Pictures, OnlyPicturesOfOtherKindsLoadGdkPixbuf) {
  struct row {
    const char* what;
    uint32_t rgb;
    const char* type;
    int width, height;
    bool loads_pixbuf;
    int orientation = 0;  // EXIF's, added to the JPEG; 0 for none
  };
  const row rows[] = {
      {"16x16 png", 0xE07020, "png", 16, 16, false},
      {"4000x3000 jpeg", 0x8030D0, "jpeg", 4000, 3000, false},
      {"4000x3000 jpeg that EXIF turns", 0x30A040, "jpeg", 4000, 3000, false,
       6},
      {"webp", 0x20A0C8, "webp", 16, 16, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("loaded ") + r.what);
    const std::string path = dir + "/wall." + r.type;
    if (std::string(r.type) == "webp") {  // GdkPixbuf writes no WebP here
      char colour[16];
      snprintf(colour, sizeof colour, "xc:#%06X", r.rgb);
      ASSERT_EQ(run_command({"convert", "-size", "16x16", colour, path}).status,
                0);
    } else {
      make_picture(path, r.rgb, r.width, r.height, r.type);
    }
    if (r.orientation != 0) add_exif_orientation(path, r.orientation);
    const std::string log_dir = make_test_dir(std::string("ld ") + r.what);
    std::vector<std::string> env = session_env();
    env.push_back("LD_DEBUG=files");
    env.push_back("LD_DEBUG_OUTPUT=" + log_dir + "/ld");
    expect_set(run_in(dir, env));
    std::string loaded;
    for (const std::string& name : list_dir(log_dir)) {
      loaded += read_bytes(log_dir + "/" + name);
    }
    ASSERT_NE(loaded.find("folderwall-x.so"), std::string::npos)
        << "no loader log: " << loaded;
    EXPECT_EQ(loaded.find("libgdk_pixbuf-2.0.so") != std::string::npos,
              r.loads_pixbuf);

    pixbuf_ptr shot = screenshot();
    ASSERT_TRUE(shot);
    const uint32_t seen = pixel_at(shot.get(), 512, 384);
    EXPECT_TRUE(near_colour(seen, r.rgb, colour_tolerance(6)))
        << hex(seen) << ", wanted " << hex(r.rgb);
  }
}

// A picture of another shape is scaled to cover the screen and cropped
// evenly on both sides. Bands A and E lie wholly in the cropped-off parts,
// B and D at the screen's edges, C in its middle.
TEST(X11Paint, OtherShapesAreCroppedAtTheCentre) {
  constexpr uint32_t a = 0xFF0000, b = 0x00C000, c = 0x2040FF, d = 0xE0E000,
                     e = 0xFF00FF;
  struct row {
    const char* what;
    int width, height;
    bool across;  // bands across the width (a wide picture)
    std::vector<band> bands;
  };
  // 800x200 covers 1024x768 at 3.84x: picture columns 267-533 show.
  // 200x800 covers it at 5.12x: picture rows 325-475 show.
  const row rows[] = {
      {"wide",
       800,
       200,
       true,
       {{0, 250, a},
        {250, 350, b},
        {350, 450, c},
        {450, 550, d},
        {550, 800, e}}},
      {"tall",
       200,
       800,
       false,
       {{0, 300, a},
        {300, 360, b},
        {360, 440, c},
        {440, 500, d},
        {500, 800, e}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("crop ") + r.what);
    make_banded_picture(dir + "/wall.png", r.width, r.height, r.across,
                        r.bands);
    expect_set(run_in(dir));
    pixbuf_ptr shot = screenshot();
    ASSERT_TRUE(shot);
    const int tolerance = colour_tolerance();
    // Along the banded side: both edges and the middle; across it, the
    // first and last line, so that nothing is letterboxed.
    const int along = r.across ? screen_width : screen_height;
    const int other = r.across ? screen_height : screen_width;
    const struct {
      const char* where;
      int at;
      uint32_t rgb;
    } spots[] = {{"first edge", 0, b},
                 {"middle", along / 2, c},
                 {"last edge", along - 1, d}};
    for (const auto& spot : spots) {
      for (const int cross : {0, other / 2, other - 1}) {
        const int x = r.across ? spot.at : cross;
        const int y = r.across ? cross : spot.at;
        const uint32_t seen = pixel_at(shot.get(), x, y);
        EXPECT_TRUE(near_colour(seen, spot.rgb, tolerance))
            << spot.where << " at " << x << "," << y << ": " << hex(seen)
            << ", wanted " << hex(spot.rgb);
      }
    }
  }
}

// What earlier wallpaper setters left in the root properties: only a
// pixmap both name is the previous setter's to free. A freed one's id is
// the very id the run's own connection gets next, and killing it would end
// the run.
TEST(X11RootProperties, OnlyThePixmapBothNameIsFreed) {
  struct row {
    const char* what;
    bool retain;        // the earlier pixmap outlives its connection
    bool set_esetroot;  // ESETROOT_PMAP_ID names it too
    uint32_t rgb;       // of the run's picture
  };
  const row rows[] = {
      {"both name a retained pixmap", true, true, 0x5080B0},
      {"both name a pixmap already freed", false, true, 0xB05080},
      {"only _XROOTPMAP_ID names a retained pixmap", true, false, 0x80B050},
  };
  display_ptr display = open_display();
  ASSERT_TRUE(display);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("earlier ") + r.what);
    make_picture(dir + "/wall.png", r.rgb);
    const Pixmap earlier = leave_root_pixmap(r.retain, r.set_esetroot);
    XSync(display.get(), False);
    ASSERT_EQ(pixmap_exists(display.get(), earlier), r.retain);
    expect_set(run_in(dir));
    const Pixmap now = root_pixmap(display.get());
    EXPECT_TRUE(pixmap_exists(display.get(), now));
    if (r.retain) {
      EXPECT_NE(now, earlier);
      EXPECT_EQ(pixmap_exists(display.get(), earlier), !r.set_esetroot);
    }
    pixbuf_ptr shot = screenshot();
    ASSERT_TRUE(shot);
    const uint32_t seen = pixel_at(shot.get(), 512, 384);
    EXPECT_TRUE(near_colour(seen, r.rgb, colour_tolerance())) << hex(seen);
    // Frees a pixmap the run rightly kept, with the client that made it.
    if (r.retain && !r.set_esetroot) {
      XKillClient(display.get(), earlier);
      XSync(display.get(), False);
    }
  }
}

// Each run leaves its pixmap with a retained client and frees the one
// before: the server keeps one, however many runs there are.
TEST(X11ManyRuns, KeepOneRetainedClient) {
  constexpr int runs = 300;
  display_ptr display = open_display();
  ASSERT_TRUE(display);
  const std::string dir = make_test_dir("many runs");
  make_picture(dir + "/wall.png", 0x906030);
  const int clients_before = retained_clients(display.get());

  Pixmap previous = None;
  int clients_after_first = 0;
  long rss_after_warmup = 0;
  for (int run = 1; run <= runs; ++run) {
    const program_result result = run_in(dir);
    ASSERT_EQ(result.status, 0) << "run " << run << ": " << result.err;
    const Pixmap now = root_pixmap(display.get());
    ASSERT_TRUE(pixmap_exists(display.get(), now)) << "run " << run;
    if (previous != None) {
      ASSERT_FALSE(pixmap_exists(display.get(), previous))
          << "run " << run << " left the previous pixmap";
    }
    previous = now;
    if (run == 1) clients_after_first = retained_clients(display.get());
    if (run == 10) rss_after_warmup = server_rss_kb();
  }
  // One more than before when no earlier run left one, else the same.
  EXPECT_LE(clients_after_first, clients_before + 1);
  std::string listing;
  EXPECT_EQ(retained_clients(display.get(), &listing), clients_after_first)
      << listing;
  // A pixmap left per run would be 3 MB each here.
  EXPECT_LT(server_rss_kb() - rss_after_warmup, 20 * 1024);
  // The server still takes new clients (it refuses them at ~255 when runs
  // pile up).
  EXPECT_TRUE(open_display());
}

// Runs at the same time free each other's pixmaps in turn and never both
// keep theirs.
TEST(X11ManyRuns, RunsAtOnceKeepOneRetainedClient) {
  display_ptr display = open_display();
  ASSERT_TRUE(display);
  const std::string dir = make_test_dir("runs at once");
  make_picture(dir + "/wall.png", 0x30A050);
  expect_set(run_in(dir));
  const int clients_after_one = retained_clients(display.get());
  const char* batch =
      "pids=; for i in 1 2 3 4 5 6 7 8; do \"$1\" & pids=\"$pids $!\"; done; "
      "status=0; for p in $pids; do wait $p || status=1; done; exit $status";
  for (int round = 1; round <= 5; ++round) {
    const program_result result = run_command(
        {"sh", "-c", batch, "sh", env_or("FOLDERWALL_PROGRAM", "")}, dir);
    EXPECT_EQ(result.status, 0) << "round " << round << ": " << result.err;
    EXPECT_EQ(result.err, "") << "round " << round;
  }
  std::string listing;
  EXPECT_EQ(retained_clients(display.get(), &listing), clients_after_one)
      << listing;
  EXPECT_TRUE(pixmap_exists(display.get(), root_pixmap(display.get())));
}

// Desktop windows of programs folderwall does not know hide the root when
// together they cover it: the run refuses, naming the largest one's
// program by its process, else its WM_CLASS, and paints nothing. A small
// one (conky's, a desklet's), one that leaves part of the screen, one
// unmapped or of another type hides nothing: the root is painted and shows
// around it.
TEST(X11DesktopWindow, OnlyOnesCoveringTheScreenAreRefusedByName) {
  struct window {
    int x, y, width, height;
    bool with_pid;  // else only WM_CLASS caja names it
  };
  constexpr window whole{0, 0, screen_width, screen_height, true};
  struct row {
    const char* what;
    std::vector<window> windows;  // bottom first
    const char* type;             // the last part of its _NET_WM_WINDOW_TYPE
    bool mapped;
    std::string refused_by;  // "" when the root is painted
    bool shows;              // the picture shows at 900, 700
  };
  const char* const refusal =
      " draws a desktop window over the root window, and folderwall cannot "
      "set its wallpaper";
  const row rows[] = {
      {"mapped, naming this process",
       {whole},
       "DESKTOP",
       true,
       "x11_tests",
       false},
      {"mapped, naming no process",
       {{0, 0, screen_width, screen_height, false}},
       "DESKTOP",
       true,
       "caja",
       false},
      {"not mapped", {whole}, "DESKTOP", false, "", false},
      {"mapped, a normal window", {whole}, "NORMAL", true, "", false},
      {"200 x 60, as conky's",
       {{20, 20, 200, 60, true}},
       "DESKTOP",
       true,
       "",
       true},
      {"the left half", {{0, 0, 512, 768, true}}, "DESKTOP", true, "", true},
      {"both halves",
       {{0, 0, 512, 768, true}, {512, 0, 512, 768, true}},
       "DESKTOP",
       true,
       "x11_tests",
       false},
      {"larger than the screen, off its corner",
       {{-10, -10, screen_width + 20, screen_height + 20, true}},
       "DESKTOP",
       true,
       "x11_tests",
       false},
      {"a small one under a whole one",
       {{20, 20, 200, 60, false}, whole},
       "DESKTOP",
       true,
       "x11_tests",
       false},
  };
  display_ptr display = open_display();
  ASSERT_TRUE(display);
  Display* d = display.get();
  const Window root = DefaultRootWindow(d);
  uint32_t rgb = 0x406080;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("desktop ") + r.what);
    make_picture(dir + "/wall.png", rgb += 0x101010);
    expect_set(run_in(dir));
    const Pixmap before = root_pixmap(d);

    std::vector<Window> made;
    for (const window& w : r.windows) {
      const Window created =
          XCreateSimpleWindow(d, root, w.x, w.y, static_cast<unsigned>(w.width),
                              static_cast<unsigned>(w.height), 0, 0, 0);
      made.push_back(created);
      const Atom type = XInternAtom(
          d, (std::string("_NET_WM_WINDOW_TYPE_") + r.type).c_str(), False);
      XChangeProperty(d, created, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False),
                      XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&type), 1);
      if (w.with_pid) {
        const unsigned long pid = getpid();
        XChangeProperty(d, created, XInternAtom(d, "_NET_WM_PID", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
      }
      XClassHint hint{const_cast<char*>("caja"), const_cast<char*>("Caja")};
      XSetClassHint(d, created, &hint);
      if (r.mapped) XMapWindow(d, created);
    }
    XSync(d, False);

    make_picture(dir + "/wall.png", rgb += 0x101010);
    const program_result result = run_in(dir);
    if (r.refused_by.empty()) {
      expect_set(result);
      EXPECT_NE(root_pixmap(d), before);
    } else {
      EXPECT_EQ(result.status, 2);
      // X11 was never asked: no refusal of its own.
      EXPECT_EQ(result.err, "folderwall: " + r.refused_by + refusal +
                                "; the wallpaper was not changed\n");
      EXPECT_EQ(root_pixmap(d), before);
    }
    if (r.shows) {
      pixbuf_ptr shot = screenshot();
      ASSERT_TRUE(shot);
      const uint32_t seen = pixel_at(shot.get(), 900, 700);
      EXPECT_TRUE(near_colour(seen, rgb, colour_tolerance())) << hex(seen);
    }
    for (const Window w : made) XDestroyWindow(d, w);
    XSync(d, False);
  }
}

// Whether desktop windows' areas together cover a monitor: edge to edge,
// overlapping, past its sides, or with a gap of a pixel between them.
TEST(X11MonitorList, AreasCoverAMonitorOnlyWithoutAGap) {
  const monitor_area monitor{100, 50, 800, 600};
  struct row {
    const char* what;
    std::vector<monitor_area> areas;
    bool covers;
  };
  const row rows[] = {
      {"none", {}, false},
      {"the monitor itself", {monitor}, true},
      {"larger, around it", {{0, 0, 1024, 768}}, true},
      {"one pixel short at the right", {{100, 50, 799, 600}}, false},
      {"halves edge to edge", {{100, 50, 400, 600}, {500, 50, 400, 600}}, true},
      {"halves a pixel apart",
       {{100, 50, 400, 600}, {501, 50, 399, 600}},
       false},
      {"overlapping quarters past its sides",
       {{0, 0, 600, 400},
        {450, 0, 600, 400},
        {0, 300, 600, 400},
        {450, 300, 600, 400}},
       true},
      {"a ring around a hole",
       {{100, 50, 800, 100},
        {100, 550, 800, 100},
        {100, 50, 100, 600},
        {800, 50, 100, 600}},
       false},
      {"a small one inside", {{120, 70, 200, 60}}, false},
      {"beside it", {{900, 50, 800, 600}}, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(areas_cover(r.areas, monitor), r.covers) << r.what;
  }
}

// Where no picture can be painted, the run says why in one line, exits 2,
// and leaves nothing behind in the server. Needs a second screen of 8-bit
// PseudoColor and -maxclients 64 (the x11_depth16 server in x11.cmake).
TEST(X11Refusals, SayWhyAndLeaveNoClient) {
  const std::string display_name = env_or("DISPLAY", "");
  const std::string base = display_name.substr(0, display_name.find('.'));
  struct row {
    const char* what;
    std::string display;  // empty: unset
    bool fill_server;     // connect until the server takes no more clients
    std::string line;
  };
  // A display that cannot be opened, or a screen folderwall cannot paint,
  // was never asked: no refusal of X11's.
  const std::string unchanged = "; the wallpaper was not changed\n";
  const row rows[] = {
      {"no DISPLAY", "", false, "folderwall: DISPLAY is not set" + unchanged},
      {"a screen the server lacks", base + ".7", false,
       "folderwall: cannot open the X display " + base + ".7" + unchanged},
      {"a server that takes no more clients", display_name, true,
       "folderwall: cannot open the X display " + display_name +
           ": Maximum number of clients reached" + unchanged},
      {"a colour-mapped screen", base + ".1", false,
       "folderwall: the screen's visual has no fixed colours (depth 8), which "
       "folderwall cannot paint" +
           unchanged},
  };
  display_ptr display = open_display();
  ASSERT_TRUE(display);
  const std::string dir = make_test_dir("refusals");
  make_picture(dir + "/wall.png", 0x808080);
  const int clients_before = retained_clients(display.get());
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<display_ptr> hogs;
    while (r.fill_server && hogs.size() < 100) {
      display_ptr hog(XOpenDisplay(nullptr));
      if (!hog) break;
      hogs.push_back(std::move(hog));
    }
    // Named as i3 so that the X11 back end is chosen without DISPLAY.
    std::vector<std::string> env{"XDG_CURRENT_DESKTOP=i3", "DESKTOP_SESSION",
                                 "WAYLAND_DISPLAY", "SWAYSOCK"};
    env.push_back(r.display.empty() ? "DISPLAY" : "DISPLAY=" + r.display);
    const program_result result = run_in(dir, env);
    hogs.clear();
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, r.line);
    EXPECT_EQ(retained_clients(display.get()), clients_before);
  }
  // Nothing was set on the colour-mapped screen's root.
  display_ptr second = open_display((base + ".1").c_str());
  ASSERT_TRUE(second);
  EXPECT_EQ(read_root_property(second.get(), "_XROOTPMAP_ID").type, Atom{None});
}

// The monitors the server's start script laid out (FOLDERWALL_X11_MONITORS,
// "X,Y,W,H ...").
std::vector<monitor_area> listed_monitors(const std::string& text) {
  std::vector<monitor_area> areas;
  monitor_area a{};
  for (const char* p = text.c_str();
       sscanf(p, "%d,%d,%d,%d", &a.x, &a.y, &a.width, &a.height) == 4;) {
    areas.push_back(a);
    p = strchr(p, ' ');
    if (p == nullptr) break;
    ++p;
  }
  return areas;
}

// The start script's monitors, added to the server once for the binary
// with xrandr --setmonitor where it asks for that (a name already there
// cannot be set again); none without FOLDERWALL_X11_MONITORS.
std::vector<monitor_area> start_script_monitors() {
  const std::vector<monitor_area> monitors =
      listed_monitors(env_or("FOLDERWALL_X11_MONITORS", ""));
  static bool added = false;
  if (added || getenv("FOLDERWALL_X11_ADD_MONITORS") == nullptr) {
    return monitors;
  }
  added = true;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const monitor_area& m = monitors[i];
    const std::string geometry =
        std::to_string(m.width) + "/300x" + std::to_string(m.height) + "/200+" +
        std::to_string(m.x) + "+" + std::to_string(m.y);
    const program_result result =
        run_command({"xrandr", "--setmonitor", "user" + std::to_string(i),
                     geometry, "none"});
    EXPECT_EQ(result.status, 0) << result.err;
  }
  return monitors;
}

// A 16:10 picture whose left and right halves, centre square and top band
// each have their own colour, so a screenshot shows which part of it a
// monitor got.
constexpr uint32_t left_rgb = 0xE03020, right_rgb = 0x2050E0,
                   centre_rgb = 0xF0D020, top_rgb = 0x20C040;

void make_quartered_picture(const std::string& path, int width, int height,
                            const char* type = "png") {
  pixbuf_ptr pixbuf(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  const struct {
    int x, y, w, h;
    uint32_t rgb;
  } parts[] = {
      {0, 0, width / 2, height, left_rgb},
      {width / 2, 0, width - width / 2, height, right_rgb},
      {0, 0, width, height * 15 / 100, top_rgb},
      {width * 4 / 10, height * 4 / 10, width / 5, height / 5, centre_rgb},
  };
  for (const auto& part : parts) {
    pixbuf_ptr sub(
        gdk_pixbuf_new_subpixbuf(pixbuf.get(), part.x, part.y, part.w, part.h));
    gdk_pixbuf_fill(sub.get(), part.rgb << 8 | 0xff);
  }
  GError* error = nullptr;
  if (!gdk_pixbuf_save(pixbuf.get(), path.c_str(), type, &error, nullptr)) {
    ADD_FAILURE() << "cannot save " << path << ": " << error->message;
    g_error_free(error);
  }
}

// The points of a grid over a width x height root (every 61 pixels) that
// lie on no monitor. A layout that leaves part of the root uncovered (the
// mixed one's corner) must have some, or the grid would check nothing.
std::vector<std::pair<int, int>> gap_points(
    const std::vector<monitor_area>& monitors, int width, int height) {
  std::vector<std::pair<int, int>> points;
  for (int y = 3; y < height; y += 61) {
    for (int x = 3; x < width; x += 61) {
      const bool on_monitor =
          std::any_of(monitors.begin(), monitors.end(), [&](const auto& m) {
            return x >= m.x && x < m.x + m.width && y >= m.y &&
                   y < m.y + m.height;
          });
      if (!on_monitor) points.emplace_back(x, y);
    }
  }
  long covered = 0;
  for (const monitor_area& m : monitors) covered += long{m.width} * m.height;
  if (covered < long{width} * height) {
    EXPECT_FALSE(points.empty());
  }
  return points;
}

// Each monitor shows the whole picture's centre crop, not its share of one
// picture spread over the root, and what lies on no monitor is black. Runs
// on the servers xorg.sh lays out, and on Xvfb with user-defined monitors
// (FOLDERWALL_X11_ADD_MONITORS), which RandR lists beside the automatic
// whole-screen one.
TEST(X11Monitors, EachGetsItsOwnCentreCrop) {
  const std::vector<monitor_area> monitors = start_script_monitors();
  if (monitors.empty()) GTEST_SKIP() << "no FOLDERWALL_X11_MONITORS";
  display_ptr display = open_display();
  ASSERT_TRUE(display);
  const int width = DisplayWidth(display.get(), 0);
  const int height = DisplayHeight(display.get(), 0);
  struct row {
    const char* what;
    int width, height;
    const char* type;
  };
  // Smaller than the root, the server scales it; larger, the program does.
  // A JPEG is decoded only in the rows its monitors show, which for a wide
  // monitor are fewer than for a tall one.
  const row rows[] = {{"small picture", 400, 250, "png"},
                      {"picture larger than the root", 4800, 3000, "png"},
                      {"JPEG larger than the root", 4800, 3000, "jpeg"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("monitors ") + r.what);
    make_quartered_picture(dir + "/wall." + r.type, r.width, r.height, r.type);
    expect_set(run_in(dir));
    pixbuf_ptr shot = screenshot();
    ASSERT_TRUE(shot);
    ASSERT_EQ(gdk_pixbuf_get_width(shot.get()), width);
    ASSERT_EQ(gdk_pixbuf_get_height(shot.get()), height);
    const int tolerance =
        colour_tolerance(std::string(r.type) == "jpeg" ? 8 : 0);
    for (const monitor_area& m : monitors) {
      // Inside a larger one (a mirror of another size), it shows that one's
      // crop, which is checked on its own.
      if (std::any_of(monitors.begin(), monitors.end(),
                      [&](const monitor_area& other) {
                        return long{other.width} * other.height >
                                   long{m.width} * m.height &&
                               other.x <= m.x && other.y <= m.y &&
                               other.x + other.width >= m.x + m.width &&
                               other.y + other.height >= m.y + m.height;
                      })) {
        continue;
      }
      const struct {
        const char* where;
        int x, y;
        uint32_t rgb;
      } spots[] = {
          {"centre", m.x + m.width / 2, m.y + m.height / 2, centre_rgb},
          {"left edge", m.x + 1, m.y + m.height * 7 / 10, left_rgb},
          {"right edge", m.x + m.width - 2, m.y + m.height * 7 / 10, right_rgb},
          {"top edge", m.x + m.width / 4, m.y + 1, top_rgb},
          {"bottom edge", m.x + m.width * 3 / 4, m.y + m.height - 2, right_rgb},
      };
      for (const auto& spot : spots) {
        const uint32_t seen = pixel_at(shot.get(), spot.x, spot.y);
        EXPECT_TRUE(near_colour(seen, spot.rgb, tolerance))
            << "monitor at " << m.x << "," << m.y << ", " << spot.where << ": "
            << hex(seen) << ", wanted " << hex(spot.rgb);
      }
    }
    // A grid over the root: every point on no monitor is black.
    for (const auto& [x, y] : gap_points(monitors, width, height)) {
      const uint32_t seen = pixel_at(shot.get(), x, y);
      EXPECT_EQ(seen, 0u) << "off every monitor at " << x << "," << y << ": "
                          << hex(seen);
    }
  }
}

// What lies on no monitor is painted black over whatever the pixmap held,
// on the server's path (a picture smaller than the root) and the program's.
// Painted in-process into a white pixmap: the servers here hand out new
// pixmaps zeroed, so a run's screenshot shows black even where nothing was
// painted, while a GPU server's new pixmap can hold anything. The monitors
// are the start script's (their listing is EachGetsItsOwnCentreCrop's).
TEST(X11Monitors, GapsArePaintedBlackOverWhatWasThere) {
  const std::vector<monitor_area> monitors =
      listed_monitors(env_or("FOLDERWALL_X11_MONITORS", ""));
  if (monitors.empty()) GTEST_SKIP() << "no FOLDERWALL_X11_MONITORS";
  display_ptr display = open_display();
  ASSERT_TRUE(display);
  Display* d = display.get();
  const int screen = DefaultScreen(d);
  const int width = DisplayWidth(d, screen);
  const int height = DisplayHeight(d, screen);
  struct row {
    const char* what;
    int width, height;
  };
  const row rows[] = {{"small picture", 400, 250},
                      {"picture larger than the root", 4800, 3000}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path =
        make_test_dir(std::string("gaps ") + r.what) + "/wall.png";
    make_quartered_picture(path, r.width, r.height);
    pixbuf_ptr picture(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
    ASSERT_TRUE(picture);
    const picture_image view = view_of(picture.get());
    const Pixmap pixmap = XCreatePixmap(d, DefaultRootWindow(d), width, height,
                                        DefaultDepth(d, screen));
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    XSetForeground(d, gc, WhitePixel(d, screen));
    XFillRectangle(d, pixmap, gc, 0, 0, width, height);
    XFreeGC(d, gc);
    std::string why;
    ASSERT_TRUE(paint_monitors(d, DefaultVisual(d, screen),
                               DefaultDepth(d, screen), pixmap, width, height,
                               monitors, &view, why))
        << why;
    for (const auto& [x, y] : gap_points(monitors, width, height)) {
      XImage* image = XGetImage(d, pixmap, x, y, 1, 1, AllPlanes, ZPixmap);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(XGetPixel(image, 0, 0), 0u) << "at " << x << "," << y;
      XDestroyImage(image);
    }
    XFreePixmap(d, pixmap);
  }
}

// Desktop windows of an unknown program hide the root when they cover
// every monitor, even with parts of the root on no monitor left bare (the
// gaps layouts); on every monitor but the largest, the root is painted.
TEST(X11Monitors, DesktopWindowsOnEveryMonitorHideTheRoot) {
  const std::vector<monitor_area> monitors = start_script_monitors();
  if (monitors.empty()) GTEST_SKIP() << "no FOLDERWALL_X11_MONITORS";
  const auto largest = std::max_element(
      monitors.begin(), monitors.end(),
      [](const monitor_area& a, const monitor_area& b) {
        return long{a.width} * a.height < long{b.width} * b.height;
      });
  std::vector<monitor_area> all_but_largest;
  for (auto m = monitors.begin(); m != monitors.end(); ++m) {
    if (m != largest) all_but_largest.push_back(*m);
  }
  struct row {
    const char* what;
    std::vector<monitor_area> windows;
    bool refused;
  };
  const row rows[] = {
      {"one on each monitor", monitors, true},
      {"on every monitor but the largest", all_but_largest, false}};
  display_ptr display = open_display();
  ASSERT_TRUE(display);
  Display* d = display.get();
  const Window root = DefaultRootWindow(d);
  const Atom desktop = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  const unsigned long pid = getpid();
  uint32_t rgb = 0x506070;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir =
        make_test_dir(std::string("monitor windows ") + r.what);
    make_picture(dir + "/wall.png", rgb += 0x101010);
    expect_set(run_in(dir));
    const Pixmap before = root_pixmap(d);
    std::vector<Window> made;
    for (const monitor_area& m : r.windows) {
      const Window w =
          XCreateSimpleWindow(d, root, m.x, m.y, static_cast<unsigned>(m.width),
                              static_cast<unsigned>(m.height), 0, 0, 0);
      XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False),
                      XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&desktop), 1);
      XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL,
                      32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pid), 1);
      XMapWindow(d, w);
      made.push_back(w);
    }
    XSync(d, False);
    make_picture(dir + "/wall.png", rgb += 0x101010);
    const program_result result = run_in(dir);
    if (r.refused) {
      EXPECT_EQ(result.status, 2) << result.err;
      EXPECT_EQ(root_pixmap(d), before);
    } else {
      expect_set(result);
      EXPECT_NE(root_pixmap(d), before);
    }
    for (const Window w : made) XDestroyWindow(d, w);
    XSync(d, False);
  }
}

// The monitors a --per-monitor run gives a picture each, in layout order
// (left edge, then top edge): the start script's, less a mirror of another
// size, which lies inside the larger one and shows its picture.
std::vector<monitor_area> pictured_monitors(
    const std::vector<monitor_area>& monitors) {
  std::vector<monitor_area> kept;
  for (const monitor_area& m : monitors) {
    const bool inside = std::any_of(
        monitors.begin(), monitors.end(), [&](const monitor_area& other) {
          return !(other == m) && other.x <= m.x && other.y <= m.y &&
                 other.x + other.width >= m.x + m.width &&
                 other.y + other.height >= m.y + m.height;
        });
    if (!inside) kept.push_back(m);
  }
  std::sort(kept.begin(), kept.end(),
            [](const monitor_area& a, const monitor_area& b) {
              return a.x != b.x ? a.x < b.x : a.y < b.y;
            });
  return kept;
}

// Checks that each monitor of the screenshot shows its own colour at its
// centre and just inside its four corners, and that what lies on no monitor
// is black: each monitor's rectangle of the root pixmap read back.
void expect_monitor_colours(GdkPixbuf* shot,
                            const std::vector<monitor_area>& monitors,
                            const std::vector<uint32_t>& colours) {
  ASSERT_EQ(monitors.size(), colours.size());
  for (size_t i = 0; i < monitors.size(); ++i) {
    const monitor_area& m = monitors[i];
    const struct {
      const char* where;
      int x, y;
    } spots[] = {{"centre", m.x + m.width / 2, m.y + m.height / 2},
                 {"top left", m.x + 2, m.y + 2},
                 {"top right", m.x + m.width - 3, m.y + 2},
                 {"bottom left", m.x + 2, m.y + m.height - 3},
                 {"bottom right", m.x + m.width - 3, m.y + m.height - 3}};
    for (const auto& spot : spots) {
      const uint32_t seen = pixel_at(shot, spot.x, spot.y);
      EXPECT_TRUE(near_colour(seen, colours[i], colour_tolerance()))
          << "monitor " << i << " at " << m.x << "," << m.y << ", "
          << spot.where << ": " << hex(seen) << ", wanted " << hex(colours[i]);
    }
  }
  for (const auto& [x, y] : gap_points(monitors, gdk_pixbuf_get_width(shot),
                                       gdk_pixbuf_get_height(shot))) {
    EXPECT_EQ(pixel_at(shot, x, y), 0u)
        << "off every monitor at " << x << "," << y;
  }
}

// With --per-monitor each monitor shows a picture of its own, the leftmost
// the earliest of the last ones and the rightmost the plain run's, in one
// paint of the root; fewer pictures than monitors repeat from the first, a
// picture that cannot be shown is passed over for the one before it, and a
// hostile name reaches its monitor as it is. Runs on every layout the start
// scripts make: two monitors side by side, 2560x1440 beside 1920x1080, a
// mirror (one monitor then), Xinerama and Xvfb's user-defined monitors.
TEST(X11Monitors, PerMonitorGivesEachMonitorItsOwnPicture) {
  const std::vector<monitor_area> monitors =
      pictured_monitors(start_script_monitors());
  if (monitors.empty()) GTEST_SKIP() << "no FOLDERWALL_X11_MONITORS";
  ASSERT_LE(monitors.size(), 2u) << "the rows are written for one or two";
  const std::string hostile = "b $(touch pwned) `id` 'q\"\n\\ \xc3\xa9.png";
  struct picture {
    std::string name;
    uint32_t rgb;  // 0 for one that cannot be shown
  };
  struct row {
    const char* what;
    std::vector<picture> pictures;
    // The monitors' pictures, leftmost first, with two monitors and one.
    std::vector<std::string> two, one;
    std::string skipped;  // said with two monitors
    // Smaller than the root, the server scales them; larger, the program.
    int width = 40, height = 30;
  };
  const row rows[] = {
      {"a picture each",
       {{"a.png", 0xD02010}, {"b.png", 0x10C040}, {"c.png", 0x2040D0}},
       {"b.png", "c.png"},
       {"c.png"},
       ""},
      {"fewer pictures than monitors",
       {{"only.png", 0xC0A020}},
       {"only.png", "only.png"},
       {"only.png"},
       ""},
      {"a skipped picture in the middle of the group",
       {{"a.png", 0xD02010},
        {"b.png", 0x10C040},
        {"c.png", 0},
        {"d.png", 0x2040D0}},
       {"b.png", "d.png"},
       {"d.png"},
       "c.png"},
      {"a hostile name on one monitor",
       {{"a.png", 0x20A0A0}, {hostile, 0xA020A0}},
       {"a.png", hostile},
       {hostile},
       ""},
      {"pictures larger than the root",
       {{"a.png", 0xD02010}, {"b.png", 0x10C040}, {"c.png", 0x2040D0}},
       {"b.png", "c.png"},
       {"c.png"},
       "",
       4800,
       3000},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("per monitor ") + r.what);
    std::map<std::string, uint32_t> colour;
    for (const picture& p : r.pictures) {
      if (p.rgb == 0) {
        make_broken_picture(dir + "/" + p.name, broken_picture::text);
      } else {
        make_picture(dir + "/" + p.name, p.rgb, r.width, r.height);
      }
      colour[p.name] = p.rgb;
    }
    const program_result result =
        run_program({dir, session_env(), {"--per-monitor"}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const bool two = monitors.size() == 2;
    if (two && !r.skipped.empty()) {
      EXPECT_EQ(result.err.rfind("folderwall: skipped " + r.skipped + ": ", 0),
                0u)
          << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
          << result.err;
    } else {
      EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(access((dir + "/pwned").c_str(), F_OK), -1);
    std::vector<uint32_t> wanted;
    for (const std::string& name : two ? r.two : r.one) {
      wanted.push_back(colour[name]);
    }
    pixbuf_ptr shot = screenshot();
    ASSERT_TRUE(shot);
    expect_monitor_colours(shot.get(), monitors, wanted);
  }
}

// A picture the decode refuses, though the check before it passed it, is
// named by its place in the group; nothing is painted then, and the root
// keeps the pixmap it had. Called in-process, as the program's row calls
// into the module.
TEST(X11Monitors, PerMonitorNamesThePictureTheDecodeRefuses) {
  const std::vector<monitor_area> monitors =
      pictured_monitors(start_script_monitors());
  if (monitors.size() < 2) GTEST_SKIP() << "needs two monitors";
  std::vector<desktop_monitor> listed;
  for (const monitor_area& m : monitors) {
    listed.push_back(
        {"m" + std::to_string(listed.size()), m.x, m.y, m.width, m.height});
  }
  const std::string dir = make_test_dir("per monitor decode");
  const std::string good = dir + "/good.png";
  const std::string cut = dir + "/cut.png";
  make_picture(good, 0x30A0D0);
  make_noise_picture(cut, "png", 300, 300);
  cut_file(cut, -100000);
  const own_work_marks no_marks{[] {}, [] {}};
  struct row {
    const char* what;
    std::vector<std::string> paths;
    size_t failed;
  };
  const row rows[] = {{"the leftmost", {cut, good}, 0},
                      {"the rightmost", {good, cut}, 1}};
  display_ptr display = open_display();
  ASSERT_TRUE(display);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const Pixmap before =
        read_root_property(display.get(), "_XROOTPMAP_ID").value;
    size_t failed = 99;
    std::string why;
    EXPECT_EQ(set_x11_per_monitor(listed, r.paths, no_marks, failed, why),
              set_result::skipped);
    EXPECT_EQ(failed, r.failed);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(read_root_property(display.get(), "_XROOTPMAP_ID").value, before);
  }
}

// Monitors as RandR or Xinerama may list them: a mirror (the same area
// twice) and an automatic monitor around a user-defined one (Xvfb's
// whole-screen one) are dropped, a real output around another is kept,
// areas are clipped to the root, and a list with nothing left is the whole
// root.
TEST(X11MonitorList, DropMirrorsAndMonitorsAroundOthers) {
  struct row {
    const char* what;
    std::vector<monitor_area> listed, kept;
  };
  const row rows[] = {
      {"two side by side",
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}},
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}},
      {"a mirror", {{0, 0, 1024, 768}, {0, 0, 1024, 768}}, {{0, 0, 1024, 768}}},
      {"the automatic monitor listed first",
       {{0, 0, 2048, 768, true}, {0, 0, 1024, 768}, {1024, 0, 1024, 768}},
       {{0, 0, 1024, 768}, {1024, 0, 1024, 768}}},
      {"an output mirroring a smaller one, larger last",
       {{0, 0, 2048, 768, true}, {0, 0, 1024, 768, true}},
       {{0, 0, 1024, 768}, {0, 0, 2048, 768}}},
      {"a user monitor around another",
       {{0, 0, 2048, 768}, {0, 0, 1024, 768}},
       {{0, 0, 1024, 768}, {0, 0, 2048, 768}}},
      {"overlapping, neither inside the other",
       {{0, 0, 1200, 768}, {848, 0, 1200, 768}},
       {{0, 0, 1200, 768}, {848, 0, 1200, 768}}},
      {"past the root's edge", {{1024, 0, 2048, 768}}, {{1024, 0, 1024, 768}}},
      {"only off the root", {{3000, 0, 100, 100}}, {{0, 0, 2048, 768}}},
      {"none", {}, {{0, 0, 2048, 768}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<monitor_area> kept =
        distinct_monitors(r.listed, 2048, 768);
    ASSERT_EQ(kept.size(), r.kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_TRUE(kept[i] == r.kept[i])
          << i << ": " << kept[i].x << "," << kept[i].y << " " << kept[i].width
          << "x" << kept[i].height;
    }
  }
}

// Puts an EXIF block naming orientation right after a JPEG's SOI marker.
void add_exif_orientation(const std::string& path, int orientation) {
  const std::string jpeg = read_bytes(path);
  // TIFF header (little-endian), one IFD entry: tag 0x0112, SHORT, 1 value.
  const std::string tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
  const std::string value{static_cast<char>(orientation), 0, 0, 0, 0, 0, 0, 0};
  const std::string body = std::string("Exif\0\0", 6) + tiff + value;
  const size_t length = body.size() + 2;
  const std::string segment = std::string("\xff\xe1") +
                              static_cast<char>(length >> 8) +
                              static_cast<char>(length & 0xff) + body;
  write_bytes(path, jpeg.substr(0, 2) + segment + jpeg.substr(2));
}

// Each EXIF orientation turns a JPEG's pixels as GdkPixbuf turns them,
// byte for byte, on a picture of distinct pixels and odd sides (rows of a
// length that needs padding).
TEST(X11Pictures, OrientationsTurnAsGdkPixbufTurnsThem) {
  constexpr int width = 5, height = 3;
  pixbuf_ptr stored(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  ASSERT_TRUE(stored);
  guchar* pixels = gdk_pixbuf_get_pixels(stored.get());
  const int stride = gdk_pixbuf_get_rowstride(stored.get());
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width * 3; ++i) {
      pixels[y * stride + i] = static_cast<guchar>(y * 50 + i * 3 + 1);
    }
  }
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    pixbuf_ptr tagged(gdk_pixbuf_copy(stored.get()));
    gdk_pixbuf_set_option(tagged.get(), "orientation",
                          std::to_string(orientation).c_str());
    pixbuf_ptr expected(gdk_pixbuf_apply_embedded_orientation(tagged.get()));
    ASSERT_TRUE(expected);
    picture_image view = view_of(stored.get());
    view.orientation = orientation;
    pixbuf_ptr turned = as_pixbuf(turned_upright(view));
    ASSERT_TRUE(turned);
    const int w = gdk_pixbuf_get_width(expected.get());
    const int h = gdk_pixbuf_get_height(expected.get());
    ASSERT_EQ(gdk_pixbuf_get_width(turned.get()), w);
    ASSERT_EQ(gdk_pixbuf_get_height(turned.get()), h);
    for (int y = 0; y < h; ++y) {
      EXPECT_EQ(memcmp(gdk_pixbuf_read_pixels(turned.get()) +
                           y * gdk_pixbuf_get_rowstride(turned.get()),
                       gdk_pixbuf_read_pixels(expected.get()) +
                           y * gdk_pixbuf_get_rowstride(expected.get()),
                       static_cast<size_t>(w) * 3),
                0)
          << "row " << y;
    }
  }
}

// A photo stored sideways with EXIF orientation 6 (turn a quarter right to
// show) is shown upright: its stored left half on top, its stored top band
// at the right. Stored 4096x3072, it is decoded reduced, at the size that
// covers its upright shape.
TEST(X11Pictures, ExifOrientationSixIsShownUpright) {
  const std::string dir = make_test_dir("exif");
  const std::string path = dir + "/photo.jpg";
  make_banded_picture(path + ".png", 4096, 3072, true,
                      {{0, 2048, left_rgb}, {2048, 4096, right_rgb}});
  pixbuf_ptr stored(gdk_pixbuf_new_from_file((path + ".png").c_str(), nullptr));
  ASSERT_TRUE(stored);
  pixbuf_ptr band(gdk_pixbuf_new_subpixbuf(stored.get(), 0, 0, 4096, 400));
  gdk_pixbuf_fill(band.get(), top_rgb << 8 | 0xff);
  ASSERT_TRUE(gdk_pixbuf_save(stored.get(), path.c_str(), "jpeg", nullptr,
                              "quality", "95", nullptr));
  unlink((path + ".png").c_str());
  add_exif_orientation(path, 6);

  // Decoded at 3/8 (1536x1152 stored, 1152x1536 upright): at 2/8 (768x1024
  // upright) it would not cover 1024x768 without enlarging.
  const std::vector<monitor_area> root{{0, 0, screen_width, screen_height}};
  std::string why;
  pixbuf_ptr decoded = as_pixbuf(decode_covering(path, root, why));
  ASSERT_TRUE(decoded) << why;
  EXPECT_EQ(gdk_pixbuf_get_width(decoded.get()), 1152);
  EXPECT_EQ(gdk_pixbuf_get_height(decoded.get()), 1536);

  expect_set(run_in(dir));
  pixbuf_ptr shot = screenshot();
  ASSERT_TRUE(shot);
  const int tolerance = colour_tolerance(8);
  const struct {
    const char* where;
    int x, y;
    uint32_t rgb;
  } spots[] = {{"top", 300, 40, left_rgb},
               {"bottom", 300, screen_height - 40, right_rgb},
               {"right edge", screen_width - 20, screen_height / 2, top_rgb},
               {"left edge", 20, screen_height / 2 + 100, right_rgb}};
  for (const auto& spot : spots) {
    const uint32_t seen = pixel_at(shot.get(), spot.x, spot.y);
    EXPECT_TRUE(near_colour(seen, spot.rgb, tolerance))
        << spot.where << ": " << hex(seen) << ", wanted " << hex(spot.rgb);
  }
}

// A square JPEG on the 4:3 screen shows the middle three quarters of its
// rows, and only those (and a few around them) are decoded: the bands at
// the screen's top and bottom rows are the picture's, not black.
TEST(X11Paint, AJpegShowsItsRowsUpToTheScreensEdges) {
  const std::string dir = make_test_dir("jpeg rows");
  const std::string path = dir + "/square.jpg";
  // 2048 x 2048 decoded at a half: 1024 x 1024, rows 128 to 896 shown.
  make_banded_picture(
      path + ".png", 2048, 2048, false,
      {{0, 272, top_rgb}, {272, 1776, centre_rgb}, {1776, 2048, right_rgb}});
  pixbuf_ptr stored(gdk_pixbuf_new_from_file((path + ".png").c_str(), nullptr));
  ASSERT_TRUE(stored);
  ASSERT_TRUE(gdk_pixbuf_save(stored.get(), path.c_str(), "jpeg", nullptr,
                              "quality", "95", nullptr));
  unlink((path + ".png").c_str());
  expect_set(run_in(dir));
  pixbuf_ptr shot = screenshot();
  ASSERT_TRUE(shot);
  const int tolerance = colour_tolerance(8);
  const struct {
    const char* where;
    int y;
    uint32_t rgb;
  } spots[] = {{"top row", 0, top_rgb},
               {"third row", 2, top_rgb},
               {"middle", screen_height / 2, centre_rgb},
               {"third row from the bottom", screen_height - 3, right_rgb},
               {"bottom row", screen_height - 1, right_rgb}};
  for (const auto& spot : spots) {
    for (const int x : {0, screen_width / 2, screen_width - 1}) {
      const uint32_t seen = pixel_at(shot.get(), x, spot.y);
      EXPECT_TRUE(near_colour(seen, spot.rgb, tolerance))
          << spot.where << " at x " << x << ": " << hex(seen) << ", wanted "
          << hex(spot.rgb);
    }
  }
}

// Writes a JPEG of width x height (one component if grey, else RGB), row
// by row from fill(y, row), which gets the same buffer every row: never
// more than one row in memory.
void write_jpeg(const std::string& path, int width, int height, bool grey,
                bool progressive, int quality,
                const std::function<void(int, unsigned char*)>& fill) {
  FILE* out = fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> line(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    fill(y, line.data());
    JSAMPROW rows[1] = {line.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  fclose(out);
}

// A JPEG of a gradient with 8-pixel squares, so that both smooth areas and
// edges are in it.
void write_test_jpeg(const std::string& path, int width, int height, bool grey,
                     bool progressive) {
  write_jpeg(path, width, height, grey, progressive, 90,
             [=](int y, unsigned char* line) {
               for (int x = 0; x < width; ++x) {
                 const int square = ((x / 8 + y / 8) % 2) * 80 + 60;
                 const unsigned char rgb[3] = {
                     static_cast<unsigned char>(x * 255 / (width - 1)),
                     static_cast<unsigned char>(y * 255 / (height - 1)),
                     static_cast<unsigned char>(square)};
                 if (grey) {
                   line[x] = static_cast<unsigned char>(
                       (rgb[0] + rgb[1] + rgb[2]) / 3);
                 } else {
                   memcpy(line + static_cast<size_t>(x) * 3, rgb, 3);
                 }
               }
             });
}

// A real PNG whose header then declares width x height, with a valid CRC.
void make_png_header_declaring(const std::string& path, uint32_t width,
                               uint32_t height) {
  make_picture(path, 0x404040, 8, 8);
  std::string png = read_bytes(path);
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
  }
  png.replace(29, 4, be32_bytes(png_crc(png.substr(12, 17))));
  write_bytes(path, png);
}

// Makes a picture named STEM<N>.png in dir with make, under the first name
// that Windows then lists last, so that it is the one a run tries first; its
// name, or "" when none of 50 came last.
std::string add_last(const std::string& dir, const std::string& stem,
                     const std::function<void(const std::string& path)>& make) {
  for (int i = 0; i < 50; ++i) {
    const std::string name = stem + std::to_string(i) + ".png";
    make(dir + "/" + name);
    if (windows_listing(dir).back() == name) return name;
    unlink((dir + "/" + name).c_str());
  }
  return "";
}

// A picture that passes the header check but cannot be painted is skipped
// with one line, and the picture before it in the folder is shown.
TEST(X11Pictures, UndecodablePicturesAreSkipped) {
  struct row {
    const char* what;
    void (*make)(const std::string& path);
    std::string reason;
  };
  const row rows[] = {
      {"a PNG whose pixel data is garbled",
       [](const std::string& path) {
         make_banded_picture(
             path, 300, 300, true,
             {{0, 100, 0x102030}, {100, 200, 0xA0B0C0}, {200, 300, 0x405060}});
         // The header stays whole; the compressed pixels after it do not.
         std::string png = read_bytes(path);
         for (size_t i = 60; i < png.size() - 20; ++i) png[i] ^= 0x5A;
         write_bytes(path, png);
       },
       "its picture data is damaged, so it cannot be shown"},
      {"a PNG declaring 20000 x 20000",
       [](const std::string& path) {
         make_png_header_declaring(path, 20000, 20000);
       },
       "20000 x 20000 pixels is more than the 67 megapixels folderwall "
       "accepts; scale it down to use it"},
      {"a PNG cut inside its image data",
       [](const std::string& path) {
         make_noise_picture(path, "png", 300, 300);
         cut_file(path, -100000);
       },
       "the file is cut short"},
      {"a JPEG cut inside its scan",
       [](const std::string& path) {
         make_noise_picture(path, "jpeg", 300, 300);
         cut_file(path, -20000);
       },
       "the file is cut short"},
      {"a whole GIF whose frame has no colours",
       [](const std::string& path) {
         write_bytes(path, std::string("GIF89a\x10\0\x10\0\0\0\0,\0\0\0\0"
                                       "\x10\0\x10\0\0\x02\x05\xff\xff\xff"
                                       "\xff\xff\0;",
                                       32));
       },
       "its picture data is damaged, so it cannot be shown"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("undecodable ") + r.what);
    make_picture(dir + "/good.png", 0x30A0D0);
    const std::string bad = add_last(dir, "the bad", r.make);
    ASSERT_FALSE(bad.empty());
    const program_result result = run_in(dir);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    // The reason alone: no decoder's message after it.
    EXPECT_EQ(result.err,
              "folderwall: skipped " + bad + ": " + r.reason + "\n");
    pixbuf_ptr shot = screenshot();
    ASSERT_TRUE(shot);
    const uint32_t seen = pixel_at(shot.get(), 512, 384);
    EXPECT_TRUE(near_colour(seen, 0x30A0D0, colour_tolerance())) << hex(seen);
  }
}

// The decode itself refuses what the picture check would pass or never
// sees: a PNG whose rows stop part way (libpng leaves the rest grey), and a
// JPEG within the check's 1/8 limit that would decode over the limit, at
// the size that covers monitors this large.
TEST(X11Pictures, TheDecodeRefusesPartialAndOversizedPictures) {
  struct row {
    const char* what;
    void (*make)(const std::string& path);
    std::vector<monitor_area> monitors;
    bool checks;     // passes is_showable_picture's header check
    bool by_pixbuf;  // decoded by GdkPixbuf, not the program's libjpeg
    std::string why;
  };
  const row rows[] = {
      {"a PNG cut inside its image data",
       [](const std::string& path) {
         make_noise_picture(path, "png", 300, 300);
         cut_file(path, -100000);
       },
       {{0, 0, screen_width, screen_height}},
       false,
       true,
       "the file is cut short"},
      {"a progressive JPEG cut in its later scans",
       [](const std::string& path) {
         write_test_jpeg(path, 1024, 768, false, true);
         cut_file(path, -static_cast<long long>(read_bytes(path).size() / 3));
       },
       {{0, 0, screen_width, screen_height}},
       false,
       false,
       "the file is cut short"},
      {"a baseline JPEG cut in the rows the monitor shows",
       [](const std::string& path) {
         write_test_jpeg(path, 1024, 768, false, false);
         cut_file(path, -static_cast<long long>(read_bytes(path).size() / 3));
       },
       {{0, 0, screen_width, screen_height}},
       false,
       false,
       "the file is cut short"},
      {"a JPEG of 20000 x 15000 on a 16000 x 12000 monitor",
       [](const std::string& path) { make_jpeg_declaring(path, 20000, 15000); },
       {{0, 0, 16000, 12000}},
       true,
       false,
       "20000 x 15000 pixels is more than the 67 megapixels folderwall "
       "accepts; scale it down to use it"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = make_test_dir("decode refusals") + "/picture";
    r.make(path);
    std::string why;
    EXPECT_EQ(is_showable_picture(path, why), r.checks) << why;
    why.clear();
    EXPECT_FALSE(decode_covering(path, r.monitors, why));
    // glycin's PNG loader fails a cut picture as damaged, where libpng
    // decodes its rows up to the cut; JPEGs go through the program's own
    // libjpeg decode.
    EXPECT_EQ(why, r.by_pixbuf && pixbuf_uses_glycin()
                       ? "its picture data is damaged, so it cannot be shown"
                       : r.why);
  }
}

// Sides at and past the 32767 pixels an X pixmap and the server's regions
// hold: each picture is painted, by the program where the server cannot
// scale it, and never ends the run before the picture ahead of it.
TEST(X11Pictures, SidesPastTheProtocolsLimitsArePainted) {
  constexpr uint32_t long_rgb = 0xE07020;
  struct row {
    const char* what;
    int width, height;
  };
  const row rows[] = {
      {"32766 x 10", 32766, 10}, {"32767 x 10", 32767, 10},
      {"10 x 32767", 10, 32767}, {"40000 x 10", 40000, 10},
      {"1 x 100000", 1, 100000},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("long side ") + r.what);
    make_picture(dir + "/good.png", 0x30A0D0);
    ASSERT_FALSE(add_last(dir, "long", [&r](const std::string& path) {
                   make_banded_picture(path, r.width, r.height, true,
                                       {{0, r.width, long_rgb}});
                 }).empty());
    expect_set(run_in(dir));
    pixbuf_ptr shot = screenshot();
    ASSERT_TRUE(shot);
    for (const auto& [x, y] :
         {std::pair{512, 384}, std::pair{0, 0},
          std::pair{screen_width - 1, screen_height - 1}}) {
      const uint32_t seen = pixel_at(shot.get(), x, y);
      EXPECT_TRUE(near_colour(seen, long_rgb, colour_tolerance()))
          << x << "," << y << ": " << hex(seen);
    }
  }
}

// The colour of the root's pixel at x, y, read from the server: ImageMagick
// refuses a 32767-pixel-wide screenshot.
uint32_t root_colour(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1,
                            AllPlanes, ZPixmap);
  if (image == nullptr) {
    ADD_FAILURE() << "cannot read the root at " << x << "," << y;
    return 0;
  }
  const uint32_t pixel = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

// A root 32767 pixels wide (x11_wide_root in x11.cmake), as wide as X
// allows: the server cannot scale onto it, so the program does, in parts
// narrower than pixman's 16.16 coordinates hold.
TEST(X11WideRoot, EveryPicturePaintsIt) {
  display_ptr display = open_display();
  ASSERT_TRUE(display);
  const int width = DisplayWidth(display.get(), 0);
  const int height = DisplayHeight(display.get(), 0);
  struct row {
    const char* what;
    int width, height;
    uint32_t rgb;
  };
  // Fewer pixels than the root (what the server would scale), and a picture
  // as wide as the root once scaled, whose crop spans 40000 columns.
  const row rows[] = {{"16 x 16", 16, 16, 0xE07020},
                      {"40000 x 40", 40000, 40, 0x30A0D0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("wide root ") + r.what);
    make_banded_picture(dir + "/wall.png", r.width, r.height, true,
                        {{0, r.width, r.rgb}});
    expect_set(run_in(dir));
    for (const int x : {0, 100, width / 2, width - 9, width - 1}) {
      const uint32_t seen = root_colour(display.get(), x, height / 2);
      EXPECT_TRUE(near_colour(seen, r.rgb, colour_tolerance()))
          << x << ": " << hex(seen);
    }
  }
}

// An 8-bit RGB (bpp 3) or RGBA (4) PNG of noisy pixels, each row filtered
// with filter(y) (0 to 4, as PNG numbers them), so that every filter has to
// be undone; of another depth and colour type where given (bpp then the
// bytes a pixel takes, at least 1).
void make_filtered_png(const std::string& path, int width, int height, int bpp,
                       int (*filter)(int y),
                       const std::string& extra_chunks = "", int depth = 8,
                       int colour_type = -1) {
  const size_t row = depth == 8 ? static_cast<size_t>(width) * bpp
                                : (static_cast<size_t>(width) * depth + 7) / 8;
  std::vector<unsigned char> pixels(row * height);
  uint32_t seed = 12345;
  for (size_t i = 0; i < pixels.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    // Smooth with noise on top: carries and ties in every predictor.
    pixels[i] = static_cast<unsigned char>(i / 7 + (seed >> 24) % 48);
  }
  std::string raw;
  for (int y = 0; y < height; ++y) {
    const int f = filter(y);
    raw += static_cast<char>(f);
    const unsigned char* cur = &pixels[y * row];
    for (size_t i = 0; i < row; ++i) {
      const int a = i >= static_cast<size_t>(bpp) ? cur[i - bpp] : 0;
      const int b = y > 0 ? cur[i - row] : 0;
      const int c =
          y > 0 && i >= static_cast<size_t>(bpp) ? cur[i - row - bpp] : 0;
      const int p = a + b - c;
      const int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
      const int predictor[] = {0, a, b, (a + b) / 2,
                               pa <= pb && pa <= pc ? a
                               : pb <= pc           ? b
                                                    : c};
      raw += static_cast<char>(cur[i] - predictor[f]);
    }
  }
  std::string deflated(compressBound(raw.size()), '\0');
  uLongf size = deflated.size();
  ASSERT_EQ(
      compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9),
      Z_OK);
  deflated.resize(size);
  std::string header;
  for (const uint32_t v :
       {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) {
    for (int i = 0; i < 4; ++i) header += static_cast<char>(v >> (24 - 8 * i));
  }
  header += std::string{static_cast<char>(depth),
                        static_cast<char>(colour_type >= 0 ? colour_type
                                          : bpp == 4       ? 6
                                                           : 2),
                        0, 0, 0};
  write_bytes(path, std::string("\x89PNG\r\n\x1a\n", 8) +
                        png_chunk("IHDR", header) + extra_chunks +
                        // Split in two, as encoders write big images.
                        png_chunk("IDAT", deflated.substr(0, size / 2)) +
                        png_chunk("IDAT", deflated.substr(size / 2)) +
                        png_chunk("IEND", ""));
}

// Bare X11 decodes a JPEG itself at the smallest eighth of its size that
// covers the monitors: at a half, a quarter, an eighth or whole, the very
// pixels GdkPixbuf's loader gives at that size; at the eighths the loader
// lacks (5/8 here), its whole decode scaled down, near enough. Compared on
// the rows the monitor shows (the others need not be decoded).
TEST(X11Pictures, JpegsDecodeAtTheEighthThatCoversTheMonitors) {
  struct row {
    const char* what;
    bool grey, progressive;
    int monitor_width, monitor_height;
    int width, height;  // decoded
    bool exact;         // else near GdkPixbuf's whole decode, scaled
  };
  const row rows[] = {
      {"colour, whole", false, false, 512, 384, 512, 384, true},
      {"colour, a half", false, false, 256, 192, 256, 192, true},
      {"progressive, a quarter", false, true, 128, 96, 128, 96, true},
      {"grey, an eighth", true, false, 64, 48, 64, 48, true},
      {"progressive grey, whole", true, true, 400, 300, 512, 384, true},
      {"colour, 5/8", false, false, 300, 225, 320, 240, false},
      {"progressive, 3/8 for a wide monitor", false, true, 190, 40, 192, 144,
       false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path =
        make_test_dir(std::string("jpeg ") + r.what) + "/picture.jpg";
    write_test_jpeg(path, 512, 384, r.grey, r.progressive);
    std::string why;
    pixbuf_ptr decoded = as_pixbuf(decode_covering(
        path, {{0, 0, r.monitor_width, r.monitor_height}}, why));
    ASSERT_TRUE(decoded) << why;
    ASSERT_EQ(gdk_pixbuf_get_width(decoded.get()), r.width);
    ASSERT_EQ(gdk_pixbuf_get_height(decoded.get()), r.height);
    ASSERT_EQ(gdk_pixbuf_get_n_channels(decoded.get()), 3);
    GError* error = nullptr;
    pixbuf_ptr whole(gdk_pixbuf_new_from_file(path.c_str(), &error));
    ASSERT_TRUE(whole) << error->message;
    // glycin's JPEG decoder is not libjpeg: near its decode, not equal.
    const bool exact = r.exact && !pixbuf_uses_glycin();
    pixbuf_ptr expected(exact ? gdk_pixbuf_new_from_file_at_size(
                                    path.c_str(), r.width, r.height, nullptr)
                              : gdk_pixbuf_scale_simple(whole.get(), r.width,
                                                        r.height,
                                                        GDK_INTERP_HYPER));
    ASSERT_TRUE(expected);
    const double scale =
        std::max(static_cast<double>(r.monitor_width) / r.width,
                 static_cast<double>(r.monitor_height) / r.height);
    const double shown = r.monitor_height / scale;
    const int first = static_cast<int>(std::floor((r.height - shown) / 2));
    const int last = static_cast<int>(std::ceil((r.height + shown) / 2));
    long long difference = 0;
    int differing = 0;
    for (int y = first; y < last; ++y) {
      const guchar* want = gdk_pixbuf_read_pixels(expected.get()) +
                           y * gdk_pixbuf_get_rowstride(expected.get());
      const guchar* got = gdk_pixbuf_read_pixels(decoded.get()) +
                          y * gdk_pixbuf_get_rowstride(decoded.get());
      for (int i = 0; i < r.width * 3; ++i) {
        difference += std::abs(int{want[i]} - int{got[i]});
        if (exact && want[i] != got[i] && differing++ < 3) {
          ADD_FAILURE() << "byte " << i << " of row " << y << ": "
                        << int{got[i]} << ", wanted " << int{want[i]};
        }
      }
    }
    // Scaled in two different ways, the pictures differ a little at the
    // squares' edges and nowhere else (by 5 a byte on average here; the
    // channels swapped, 60).
    EXPECT_LT(static_cast<double>(difference) / (r.width * (last - first) * 3),
              8.0);
  }
}

// Every PNG decodes to exactly the pixels GdkPixbuf's own loader gives:
// those bare X11 decodes itself (8-bit RGB and RGBA, every filter, odd
// sizes), which keep PNG's row layout (a filter byte before each row), and
// every other kind, which GdkPixbuf decodes (its rows 4-byte aligned, which
// the sizes here tell apart).
TEST(X11Pictures, PngsDecodeToGdkPixbufsPixels) {
  struct row {
    const char* what;
    std::function<void(const std::string& path)> make;
    bool own_decode;  // decoded by the program itself, not GdkPixbuf
  };
  const auto filtered = [](int width, int height, int bpp, int (*f)(int)) {
    return [=](const std::string& path) {
      make_filtered_png(path, width, height, bpp, f);
    };
  };
  const auto converted = [](const char* options) {
    return [=](const std::string& path) {
      make_filtered_png(path + ".src.png", 62, 23, 4,
                        [](int y) { return y % 5; });
      std::vector<std::string> argv{"convert", path + ".src.png"};
      for (const char* p = options; *p != '\0';) {
        const char* end = strchr(p, ' ');
        argv.emplace_back(p, end != nullptr ? end - p : strlen(p));
        p = end != nullptr ? end + 1 : p + strlen(p);
      }
      argv.back() += path;
      const program_result made = run_command(argv);
      ASSERT_EQ(made.status, 0) << made.err;
      unlink((path + ".src.png").c_str());
    };
  };
  // Indices into a palette of every colour the depth can name, each colour
  // distinct; grey of the same depths.
  const auto palette = [](int depth) {
    return [=](const std::string& path) {
      std::string colours;
      for (int i = 0; i < 1 << depth; ++i) {
        colours += {static_cast<char>(i * 37), static_cast<char>(255 - i),
                    static_cast<char>(i * 11 + 5)};
      }
      make_filtered_png(
          path, 37, 23, 1, [](int y) { return y % 5; },
          png_chunk("PLTE", colours), depth, 3);
    };
  };
  const auto grey = [](int depth) {
    return [=](const std::string& path) {
      make_filtered_png(
          path, 37, 23, 1, [](int y) { return y % 5; }, "", depth, 0);
    };
  };
  const row rows[] = {
      {"RGB, no filter", filtered(62, 9, 3, [](int) { return 0; }), true},
      {"RGB, Sub", filtered(62, 9, 3, [](int) { return 1; }), true},
      {"RGB, Up", filtered(62, 9, 3, [](int) { return 2; }), true},
      {"RGB, Average", filtered(62, 9, 3, [](int) { return 3; }), true},
      {"RGB, Paeth", filtered(62, 9, 3, [](int) { return 4; }), true},
      {"RGBA, every filter", filtered(61, 23, 4, [](int y) { return y % 5; }),
       true},
      {"RGB, 3 x 1 Paeth", filtered(3, 1, 3, [](int) { return 4; }), true},
      {"RGBA, 2 x 300 Average",
       filtered(2, 300, 4, [](int y) { return 3 - y % 2; }), true},
      {"RGB with 2 MB of text, more than its pixels explain",
       [](const std::string& path) {
         make_filtered_png(
             path, 62, 9, 3, [](int y) { return y % 5; },
             png_chunk("tEXt", "Comment" + std::string(1, '\0') +
                                   std::string(2 << 20, 'x')));
       },
       false},
      {"16-bit RGBA", converted("PNG64:"), false},
      {"palette", converted("-alpha off -colors 64 PNG8:"), true},
      {"palette with transparency", converted("-colors 64 PNG8:"), false},
      {"grey", converted("-alpha off -colorspace gray -type grayscale PNG:"),
       true},
      {"palette of 1 bit, every filter", palette(1), true},
      {"palette of 2 bits, every filter", palette(2), true},
      {"palette of 4 bits, every filter", palette(4), true},
      {"palette of 8 bits, every filter", palette(8), true},
      {"grey of 1 bit, every filter", grey(1), true},
      {"grey of 2 bits, every filter", grey(2), true},
      {"grey of 4 bits, every filter", grey(4), true},
      {"grey of 8 bits, every filter", grey(8), true},
      {"grey and alpha, every filter",
       [](const std::string& path) {
         make_filtered_png(
             path, 37, 23, 2, [](int y) { return y % 5; }, "", 8, 4);
       },
       true},
      {"16-bit grey", converted("-alpha off -colorspace gray -depth 16 PNG:"),
       false},
      {"interlaced RGB", converted("-alpha off -interlace PNG PNG24:"), false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path =
        make_test_dir(std::string("png ") + r.what) + "/picture.png";
    r.make(path);
    GError* error = nullptr;
    pixbuf_ptr expected(gdk_pixbuf_new_from_file(path.c_str(), &error));
    ASSERT_TRUE(expected) << error->message;
    std::string why;
    pixbuf_ptr decoded =
        as_pixbuf(decode_covering(path, {{0, 0, 16, 16}}, why));
    ASSERT_TRUE(decoded) << why;
    const int width = gdk_pixbuf_get_width(expected.get());
    const int height = gdk_pixbuf_get_height(expected.get());
    const int channels = gdk_pixbuf_get_n_channels(expected.get());
    ASSERT_EQ(gdk_pixbuf_get_width(decoded.get()), width);
    ASSERT_EQ(gdk_pixbuf_get_height(decoded.get()), height);
    ASSERT_EQ(gdk_pixbuf_get_n_channels(decoded.get()), channels);
    const int stride = gdk_pixbuf_get_rowstride(decoded.get());
    EXPECT_EQ(stride == width * channels + 1, r.own_decode) << stride;
    int differing = 0;
    for (int y = 0; y < height; ++y) {
      const guchar* want = gdk_pixbuf_read_pixels(expected.get()) +
                           y * gdk_pixbuf_get_rowstride(expected.get());
      const guchar* got = gdk_pixbuf_read_pixels(decoded.get()) + y * stride;
      for (int i = 0; i < width * channels; ++i) {
        if (want[i] != got[i] && differing++ < 3) {
          ADD_FAILURE() << "byte " << i << " of row " << y << ": "
                        << int{got[i]} << ", wanted " << int{want[i]};
        }
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

// A PNG with any one bit of it flipped is never decoded by the program
// otherwise than GdkPixbuf decodes it: what it decodes itself has
// GdkPixbuf's pixels, and it decodes nothing GdkPixbuf refuses. Bits 0, 5
// (which makes a chunk critical or not) and 7 (no longer a letter); every
// bit passed too, in 3.5 s.
TEST(X11Pictures, DamagedPngsAreShownAsGdkPixbufShowsThem) {
  const std::string dir = make_test_dir("damaged png");
  const std::string path = dir + "/picture.png";
  make_filtered_png(
      path, 14, 11, 3, [](int y) { return y % 5; },
      png_chunk("tEXt", std::string("a\0b", 3)));
  const std::string good = read_bytes(path);
  int own = 0;
  for (size_t at = 0; at < good.size(); ++at) {
    for (const int bit : {0, 5, 7}) {
      SCOPED_TRACE("byte " + std::to_string(at) + ", bit " +
                   std::to_string(bit));
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ (1 << bit));
      write_bytes(path, bad);
      std::string why;
      pixbuf_ptr decoded =
          as_pixbuf(decode_covering(path, {{0, 0, 16, 16}}, why));
      pixbuf_ptr expected(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
      // What GdkPixbuf's loader decoded is its own business.
      if (!decoded || gdk_pixbuf_get_rowstride(decoded.get()) != 14 * 3 + 1)
        continue;
      ++own;
      ASSERT_TRUE(expected) << "decoded, though GdkPixbuf refuses it";
      ASSERT_EQ(gdk_pixbuf_get_n_channels(expected.get()), 3);
      for (int y = 0; y < 11; ++y) {
        EXPECT_EQ(
            memcmp(gdk_pixbuf_read_pixels(decoded.get()) + y * (14 * 3 + 1),
                   gdk_pixbuf_read_pixels(expected.get()) +
                       y * gdk_pixbuf_get_rowstride(expected.get()),
                   14 * 3),
            0)
            << "row " << y;
      }
    }
  }
  // Flips in the text chunk and its CRC leave the picture whole.
  EXPECT_GT(own, 0);
}

// Writes a baseline JPEG of width x height row by row: left half left_rgb,
// right half right_rgb.
void write_big_jpeg(const std::string& path, int width, int height) {
  write_jpeg(path, width, height, false, false, 80,
             [=](int y, unsigned char* line) {
               // Every row is the first.
               for (int x = 0; y == 0 && x < width; ++x) {
                 const uint32_t rgb = x < width / 2 ? left_rgb : right_rgb;
                 line[x * 3] = static_cast<unsigned char>(rgb >> 16);
                 line[x * 3 + 1] = static_cast<unsigned char>(rgb >> 8 & 0xff);
                 line[x * 3 + 2] = static_cast<unsigned char>(rgb & 0xff);
               }
             });
}

// A 30000x20000 baseline JPEG is decoded at an eighth of its size: it is
// set in well under the 4.8 s and 1.7 GB a full decode took.
TEST(X11Huge, BaselineJpegIsDecodedReduced) {
  const std::string dir = make_test_dir("huge");
  write_big_jpeg(dir + "/huge.jpg", 30000, 20000);
  const auto start = std::chrono::steady_clock::now();
  const program_result result = run_in(dir);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  // The largest child so far: this run (the test starts no other first).
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  expect_set(result);
  EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "peak RSS in kB";
  // The run's own processor time: other suites running beside this one on
  // a two-core machine stretch the wall time, not the work (0.36 s here).
  const double cpu_seconds =
      usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  EXPECT_LT(cpu_seconds, 1.5);
  printf(
      "30000x20000 JPEG: %.2f s (%.2f s of processor time), peak RSS %ld "
      "kB\n",
      seconds, cpu_seconds, usage.ru_maxrss);
  pixbuf_ptr shot = screenshot();
  ASSERT_TRUE(shot);
  for (const auto& spot :
       {std::pair<int, uint32_t>{100, left_rgb},
        std::pair<int, uint32_t>{screen_width - 100, right_rgb}}) {
    const uint32_t seen = pixel_at(shot.get(), spot.first, screen_height / 2);
    EXPECT_TRUE(near_colour(seen, spot.second, colour_tolerance(8)))
        << spot.first << ": " << hex(seen);
  }
}

// A PNG declaring 16384 x 16384 (1 GB decoded as RGBA, 2.2 s) is refused
// from its header: the run stays as small as one that decodes nothing.
TEST(X11Huge, APngOverTheLimitIsRefusedFromItsHeader) {
  const std::string dir = make_test_dir("huge png");
  make_png_declaring(dir + "/huge.png", 16384, 16384);
  const program_result result = run_in(dir);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.rfind("folderwall: skipped huge.png: 16384 x 16384 "
                             "pixels is more than the 67 megapixels",
                             0),
            0u)
      << result.err;
  EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "peak RSS in kB";
}

// The processor time children took between two getrusage calls.
double cpu_seconds_since(const rusage& before, const rusage& after) {
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  };
  return seconds(after.ru_utime) + seconds(after.ru_stime) -
         seconds(before.ru_utime) - seconds(before.ru_stime);
}

// A progressive grey JPEG of 16 x 16 whose frame header then declares
// width x height: under a kilobyte, whose decode needs a buffer of every
// coefficient of the declared size (2 bytes a pixel) before any scan.
void make_progressive_jpeg_declaring(const std::string& path, int width,
                                     int height) {
  write_test_jpeg(path, 16, 16, true, true);
  declare_jpeg_size(path, 0xc2, width, height);
}

// A progressive JPEG of 24000 x 24000 (passed by the check, which judges a
// JPEG at an eighth of each side) would take libjpeg 1.15 GB: it is skipped
// as too large before that buffer is made, and the picture before it set.
TEST(X11Huge, AProgressiveJpegOverTheMemoryLimitIsSkipped) {
  const std::string dir = make_test_dir("huge progressive");
  make_picture(dir + "/good.png", 0x30A0D0);
  const std::string huge = "huge.jpg";
  make_progressive_jpeg_declaring(dir + "/" + huge, 24000, 24000);
  ASSERT_EQ(windows_listing(dir).back(), huge);
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  const program_result result = run_in(dir);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "folderwall: skipped " + huge +
                ": 24000 x 24000 pixels is too large to decode as a "
                "progressive JPEG; save it as a baseline JPEG or scale it "
                "down to use it\n");
  // The largest child so far: the earlier tests' runs stay under this too.
  EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "peak RSS in kB";
  // This run's processor time (1.1 s to fill the buffer it skips).
  const double cpu_seconds = cpu_seconds_since(before, usage);
  EXPECT_LT(cpu_seconds, 0.5);
  printf(
      "24000x24000 progressive JPEG: %.2f s of processor time, peak RSS "
      "%ld kB\n",
      cpu_seconds, usage.ru_maxrss);
  pixbuf_ptr shot = screenshot();
  ASSERT_TRUE(shot);
  const uint32_t seen = pixel_at(shot.get(), 512, 384);
  EXPECT_TRUE(near_colour(seen, 0x30A0D0, colour_tolerance())) << hex(seen);
}

// The zlib stream of a 16-bit RGB picture of width x height in one colour
// that GdkPixbuf's libpng must work through byte by byte: the first row is
// the colour through the Sub filter, every other row Paeth of zeros, the
// last through last_filter. Small (400 kB at 8192 x 8192), yet 1.4 s to
// decode here.
std::string paeth_png16_stream(int width, int height, uint32_t rgb,
                               char last_filter = 4) {
  const size_t row_bytes = 1 + 6 * static_cast<size_t>(width);
  std::string first(row_bytes, '\0');
  first[0] = 1;
  for (int c = 0; c < 3; ++c) {
    first[1 + 2 * c] = static_cast<char>(rgb >> (16 - 8 * c) & 0xff);
  }
  std::string rest(row_bytes, '\0');
  rest[0] = 4;
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  for (int y = 0; y < height; ++y) {
    std::string& row = y == 0 ? first : rest;
    if (y + 1 == height) row[0] = last_filter;
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer.data()),
                 buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// A 16-bit RGB PNG of width x height holding stream, in IDAT chunks of
// 64 kB as encoders write them.
void write_png16(const std::string& path, int width, int height,
                 const std::string& stream) {
  std::string png =
      std::string("\x89PNG\r\n\x1a\n", 8) +
      png_chunk("IHDR", be32_bytes(static_cast<uint32_t>(width)) +
                            be32_bytes(static_cast<uint32_t>(height)) +
                            std::string("\x10\x02\0\0\0", 5));
  for (size_t at = 0; at < stream.size(); at += 65536) {
    png += png_chunk("IDAT", stream.substr(at, 65536));
  }
  write_bytes(path, png + png_chunk("IEND", ""));
}

// A 16-bit 8192 x 8192 PNG, the largest the check passes, after copies of
// it whose last row is damaged (with right CRCs), each decoded
// nearly whole before that shows: some 8 s of decoding in all, the run's
// own work, which the 5 s deadline on X does not bound, whether a timer
// keeps it or a thread (a run that notifies). Last of the suite: its runs
// take GdkPixbuf's 220 MB, over the limits above.
TEST(X11Huge, DecodingIsNoWaitOnX) {
  constexpr int side = 8192;
  constexpr uint32_t rgb = 0x30A0D0;
  const std::string dir = make_test_dir("long decodes");
  const std::string stream = paeth_png16_stream(side, side, rgb);
  write_png16(dir + "/wall.png", side, side, stream);
  // Whole streams with right checksums, so the picture check passes them,
  // whose last row names a filter no PNG has: only decoding shows that.
  const std::string damaged = paeth_png16_stream(side, side, rgb, 5);
  // Enough copies that their decodes outlast the deadline on this machine
  // and release (GdkPixbuf's loaders differ), timed on one copy first.
  const std::string one = make_test_dir("one long decode");
  write_png16(one + "/wall_damaged.png", side, side, damaged);
  const auto timed = std::chrono::steady_clock::now();
  run_in(one);
  const double one_decode =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - timed)
          .count();
  const int copies = std::max(
      5, static_cast<int>((desktop_deadline_seconds + 2) / one_decode) + 1);
  for (int n = 1; n <= copies; ++n) {
    write_png16(dir + "/wall_damaged " + std::to_string(n) + ".png", side, side,
                damaged);
  }
  // Windows lists the whole one first, so it is tried last.
  ASSERT_EQ(windows_listing(dir).front(), "wall.png");
  struct row {
    const char* what;
    std::vector<std::string> args;
  };
  const row rows[] = {{"kept by a timer", {}},
                      {"kept by a thread", {"--notify"}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The root painted black first, so that the picture is this run's.
    const std::string black = make_test_dir("black first");
    make_picture(black + "/black.png", 0);
    expect_set(run_in(black));
    std::vector<std::string> env = session_env();
    // No bus: a notification of a failed run goes nowhere.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir + "/no-bus");
    const auto start = std::chrono::steady_clock::now();
    const program_result result = run_program({dir, env, r.args});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // One line for each copy, and nothing of the deadline.
    std::vector<std::string> lines;
    for (size_t at = 0; at < result.err.size();) {
      const size_t end = result.err.find('\n', at);
      lines.push_back(result.err.substr(at, end - at));
      at = end == std::string::npos ? result.err.size() : end + 1;
    }
    EXPECT_EQ(lines.size(), static_cast<size_t>(copies)) << result.err;
    for (const std::string& line : lines) {
      EXPECT_EQ(line.rfind("folderwall: skipped wall_damaged ", 0), 0u) << line;
    }
    // Else the decodes did not outlast the deadline and showed nothing.
    EXPECT_GT(seconds, desktop_deadline_seconds);
    printf("%s: %d damaged 16-bit %dx%d PNGs, then the whole one: %.2f s\n",
           r.what, copies, side, side, seconds);
    pixbuf_ptr shot = screenshot();
    ASSERT_TRUE(shot);
    const uint32_t seen = pixel_at(shot.get(), 512, 384);
    EXPECT_TRUE(near_colour(seen, rgb, colour_tolerance())) << hex(seen);
  }
}

// AVIF, HEIC and JPEG XL from their encoders are painted through GdkPixbuf
// where it has their loader; with it hidden from the run (a module cache
// without it) each is skipped with the package named and the PNG before it
// shown, but where glycin builds them in (Debian 14). A mixed-case name is
// no picture.
TEST(X11Pictures, AvifHeicAndJxlArePaintedWhereGdkPixbufHasTheirLoader) {
  const struct {
    const char* what;
    encoded_kind kind;
    const char* name;
    std::vector<std::string> hidden;  // module file names' marks
    bool left_out;
  } rows[] = {
      {"AVIF", encoded_kind::avif, "z.avif", {}, false},
      {"HEIC", encoded_kind::heic, "z.HEIC", {}, false},
      {"JPEG XL", encoded_kind::jxl, "z.jxl", {}, false},
      {"JPEG XL in its container",
       encoded_kind::jxl_container,
       "z.JXL",
       {},
       false},
      {"AVIF, its loaders hidden",
       encoded_kind::avif,
       "z.avif",
       {"avif", "heif"},
       false},
      {"HEIC, its loader hidden",
       encoded_kind::heic,
       "z.heic",
       {"heif"},
       false},
      {"JPEG XL, its loader hidden",
       encoded_kind::jxl,
       "z.jxl",
       {"jxl"},
       false},
      {"AVIF named .Avif", encoded_kind::avif, "z.Avif", {}, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("extra ") + r.what);
    make_picture(dir + "/a.png", 0x30A0D0);
    std::string why;
    ASSERT_TRUE(make_encoded_picture(dir + "/" + r.name, r.kind, 320, 240,
                                     0xD04020, why))
        << why;
    std::vector<std::string> env = session_env();
    if (!r.hidden.empty()) {
      env.push_back("GDK_PIXBUF_MODULE_FILE=" +
                    loaders_cache_without(make_test_dir("cache"), r.hidden));
    }
    const bool shown = !r.left_out && gdk_pixbuf_takes(mime_type_of(r.kind)) &&
                       (r.hidden.empty() || pixbuf_uses_glycin());
    const program_result result = run_in(dir, env);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, shown || r.left_out
                              ? ""
                              : "folderwall: skipped " + std::string(r.name) +
                                    ": " + missing_loader_words(r.kind) + "\n");
    pixbuf_ptr shot = screenshot();
    ASSERT_TRUE(shot);
    const uint32_t seen = pixel_at(shot.get(), 512, 384);
    EXPECT_TRUE(
        near_colour(seen, shown ? 0xD04020 : 0x30A0D0, colour_tolerance(8)))
        << hex(seen);
  }
}

// An AVIF, HEIC or JPEG XL decodes whole, at several bytes a pixel: one
// whose decode would pass 400 MB is refused from its header, with a line,
// and the PNG before it shown; a 12-megapixel photo still decodes.
TEST(X11Pictures, AvifHeicAndJxlOverTheDecodeBudgetAreSkipped) {
  const struct {
    const char* what;
    encoded_kind kind;
    int width, height;
    std::string why;  // "" for shown
  } rows[] = {
      {"AVIF of 4000 x 3000", encoded_kind::avif, 4000, 3000, ""},
      {"AVIF of 5000 x 4000", encoded_kind::avif, 5000, 4000,
       "5000 x 4000 pixels is too large to decode as an AVIF within 400 MB "
       "here; scale it down to use it"},
      {"HEIC of 6400 x 5120", encoded_kind::heic, 6400, 5120,
       "6400 x 5120 pixels is too large to decode as a HEIC within 400 MB "
       "here; scale it down to use it"},
      {"JPEG XL of 8000 x 7000", encoded_kind::jxl, 8000, 7000,
       "8000 x 7000 pixels is too large to decode as a JPEG XL within 400 MB "
       "here; scale it down to use it"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("budget ") + r.what);
    make_picture(dir + "/a.png", 0x30A0D0);
    std::string why;
    ASSERT_TRUE(make_encoded_picture(dir + "/z.pic", r.kind, r.width, r.height,
                                     0xD04020, why))
        << why;
    // Named for its kind once made: the encoders go by the name.
    const std::string name = r.kind == encoded_kind::avif   ? "z.avif"
                             : r.kind == encoded_kind::heic ? "z.heic"
                                                            : "z.jxl";
    ASSERT_EQ(rename((dir + "/z.pic").c_str(), (dir + "/" + name).c_str()), 0);
    const bool loader = gdk_pixbuf_takes(mime_type_of(r.kind));
    const std::string reason = !loader ? missing_loader_words(r.kind) : r.why;
    const program_result result = run_in(dir);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, reason.empty() ? ""
                                         : "folderwall: skipped " + name +
                                               ": " + reason + "\n");
    pixbuf_ptr shot = screenshot();
    ASSERT_TRUE(shot);
    const uint32_t seen = pixel_at(shot.get(), 512, 384);
    EXPECT_TRUE(near_colour(seen, reason.empty() ? 0xD04020 : 0x30A0D0,
                            colour_tolerance(8)))
        << hex(seen);
  }
}

}  // namespace
