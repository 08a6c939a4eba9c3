// The real program against a real GNOME Shell 43, started headless by
// gnome_shell_test.sh: what the shell draws, read back through its own
// screenshot call.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "linux/support/glib_ptr.h"
#include "picture_support.h"

namespace {

// The shell takes screenshots only for callers that own one of a few names.
constexpr char screenshot_owner[] = "org.gnome.Screenshot";
// Long enough for the shell's cross-fade to a new background.
constexpr auto change_timeout = std::chrono::seconds(5);
constexpr auto poll_interval = std::chrono::milliseconds(100);
// How long an unchanged background is watched before it counts as kept.
constexpr auto keep_watch = std::chrono::milliseconds(1500);

// The environment of a run in the GNOME session.
const std::vector<std::string> gnome_env = {"XDG_CURRENT_DESKTOP=GNOME",
                                            "DESKTOP_SESSION=gnome"};

using pixbuf_ptr = gobject_ptr<GdkPixbuf>;
using settings_ptr = gobject_ptr<GSettings>;

// "#RRGGBB": what failures print for a colour.
std::string hex(uint32_t rgb) {
  char text[8];
  snprintf(text, sizeof text, "#%06X", rgb);
  return text;
}

// The session bus, holding the name the shell wants from screenshot callers;
// a test failure when the name cannot be had, nullptr when the bus cannot.
GDBusConnection* screenshot_bus() {
  static GDBusConnection* bus = [] {
    GError* raw = nullptr;
    GDBusConnection* connection =
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    error_ptr error(raw);
    if (connection == nullptr) {
      ADD_FAILURE() << "no session bus: " << error->message;
      return connection;
    }
    variant_ptr reply(g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", screenshot_owner,
                      G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    error.reset(raw);
    guint32 answer = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &answer);
    if (answer != 1) {  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
      ADD_FAILURE() << "could not own " << screenshot_owner << ": "
                    << (error ? error->message : "name taken");
    }
    return connection;
  }();
  return bus;
}

// The colour at the centre of the shell's screen, or false with the reason.
bool centre_colour(uint32_t& rgb, std::string& why) {
  GDBusConnection* bus = screenshot_bus();
  if (bus == nullptr) {
    why = "no session bus";
    return false;
  }
  static const std::string file = make_test_dir("screenshots") + "/shot.png";
  unlink(file.c_str());
  GError* raw = nullptr;
  variant_ptr reply(g_dbus_connection_call_sync(
      bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
      "org.gnome.Shell.Screenshot", "Screenshot",
      g_variant_new("(bbs)", FALSE, FALSE, file.c_str()),
      G_VARIANT_TYPE("(bs)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &raw));
  error_ptr error(raw);
  if (!reply) {
    why = std::string("Screenshot failed: ") + error->message;
    return false;
  }
  pixbuf_ptr shot(gdk_pixbuf_new_from_file(file.c_str(), &raw));
  error.reset(raw);
  if (!shot) {
    why = std::string("unreadable screenshot: ") + error->message;
    return false;
  }
  const int x = gdk_pixbuf_get_width(shot.get()) / 2;
  const int y = gdk_pixbuf_get_height(shot.get()) / 2;
  const guchar* pixel = gdk_pixbuf_get_pixels(shot.get()) +
                        y * gdk_pixbuf_get_rowstride(shot.get()) +
                        x * gdk_pixbuf_get_n_channels(shot.get());
  rgb = pixel[0] << 16 | pixel[1] << 8 | pixel[2];
  return true;
}

// Polls the centre until it shows want or the fade had ample time; returns
// what it showed last, as "#RRGGBB" or the reason no screenshot came.
std::string wait_for_centre(uint32_t want) {
  const auto deadline = std::chrono::steady_clock::now() + change_timeout;
  std::string seen;
  for (;;) {
    uint32_t rgb = 0;
    std::string why;
    seen = centre_colour(rgb, why) ? hex(rgb) : why;
    if (seen == hex(want) || std::chrono::steady_clock::now() > deadline) {
      return seen;
    }
    std::this_thread::sleep_for(poll_interval);
  }
}

void set_color_scheme(const char* scheme) {
  settings_ptr settings(g_settings_new("org.gnome.desktop.interface"));
  ASSERT_TRUE(g_settings_set_string(settings.get(), "color-scheme", scheme));
  g_settings_sync();
}

struct picture {
  std::string name;
  uint32_t rgb;
};

// A folder of solid-colour pictures plus one text file named like a picture,
// given a name that the file system lists last when one can be found, so
// that the program has to pass over it.
struct picture_folder {
  std::string path;
  std::vector<picture> pictures;
  std::string broken;
};

picture_folder make_picture_folder(const std::string& name,
                                   const std::vector<picture>& pictures) {
  picture_folder folder{make_test_dir(name), pictures, ""};
  for (const picture& p : pictures) {
    make_picture(folder.path + "/" + p.name, p.rgb, 64, 48);
  }
  // Hash-ordered file systems list a new name anywhere: try names until one
  // comes last; others list it first, so the last try is kept.
  for (int attempt = 0; attempt < 100; ++attempt) {
    folder.broken = "broken " + std::to_string(attempt) + ".png";
    const std::string path = folder.path + "/" + folder.broken;
    make_broken_picture(path, broken_picture::text);
    if (list_dir(folder.path).back() == folder.broken || attempt == 99) break;
    unlink(path.c_str());
  }
  return folder;
}

// The picture the program must choose: the last showable one in the
// folder's own listing order, and what it says about those it passes over.
const picture* expected_choice(const picture_folder& folder,
                               std::string& skipped) {
  const std::vector<std::string> listing = list_dir(folder.path);
  skipped.clear();
  for (auto entry = listing.rbegin(); entry != listing.rend(); ++entry) {
    for (const picture& p : folder.pictures) {
      if (p.name == *entry) return &p;
    }
    if (*entry == folder.broken) {
      skipped += "folderwall: skipped " + folder.broken +
                 ": not a picture GdkPixbuf can read\n";
    }
  }
  return nullptr;
}

std::string listing_text(const std::string& folder) {
  std::string text;
  for (const std::string& name : list_dir(folder)) text += " [" + name + "]";
  return text;
}

// Each run changes what the shell shows, to the chosen picture. The folder
// names hold what a pasted "file://" URI gets wrong ('#', "%20"); the second
// run is under the dark style, which shows picture-uri-dark, so a run that
// set only picture-uri would leave the first run's picture there.
TEST(GnomeShell, ShowsTheLastShowablePictureOfEachRun) {
  struct row {
    const char* what;
    const char* color_scheme;
    std::vector<picture> pictures;
  };
  const row rows[] = {
      {"folder #1, default style",
       "default",
       {{"red.png", 0xD01010},
        {"green #1.png", 0x10B040},
        {"blue 100%.png", 0x2040E0},
        {"amber.PNG", 0xF0A000}}},
      {"folder 100%20, dark style",
       "prefer-dark",
       {{"teal.png", 0x008080},
        {"violet.png", 0x8020C0},
        {"pink.png", 0xF060A0},
        {"olive.png", 0x707000}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    set_color_scheme(r.color_scheme);
    const picture_folder folder = make_picture_folder(r.what, r.pictures);
    SCOPED_TRACE("listing:" + listing_text(folder.path));
    std::string skipped;
    const picture* chosen = expected_choice(folder, skipped);
    ASSERT_NE(chosen, nullptr);

    const program_result result = run_program({folder.path, gnome_env});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, skipped);
    EXPECT_EQ(wait_for_centre(chosen->rgb), hex(chosen->rgb))
        << "expected " << chosen->name;
  }
}

// A folder where nothing can be shown leaves the background as it was.
TEST(GnomeShell, KeepsTheBackgroundWhenNoPictureCanBeShown) {
  uint32_t before = 0;
  std::string why;
  ASSERT_TRUE(centre_colour(before, why)) << why;

  const std::string folder = make_test_dir("nothing showable");
  make_broken_picture(folder + "/empty.jpg", broken_picture::empty);
  make_broken_picture(folder + "/notes.png", broken_picture::text);
  const program_result result = run_program({folder, gnome_env});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("no picture in this folder could be set"),
            std::string::npos)
      << result.err;

  std::this_thread::sleep_for(keep_watch);
  uint32_t after = 0;
  ASSERT_TRUE(centre_colour(after, why)) << why;
  EXPECT_EQ(hex(after), hex(before));
}

}  // namespace
