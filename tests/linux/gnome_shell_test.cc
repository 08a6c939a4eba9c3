// The real program against a real GNOME Shell 43, started headless by
// gnome_shell_test.sh: what the shell draws, read back through its own
// screenshot call.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "encoded_picture.h"
#include "linux/support/glib_ptr.h"
#include "picture_support.h"

namespace {

// The shell takes screenshots only for callers that own one of a few names;
// GNOME 50 no longer lets org.gnome.Screenshot's owner, but still lets the
// settings daemon's media keys (its screenshot key) as GNOME 43 and 48 do.
constexpr char screenshot_owner[] = "org.gnome.SettingsDaemon.MediaKeys";
// Long enough for the shell's cross-fade to a new background.
constexpr auto change_timeout = std::chrono::seconds(5);
// How long an unchanged background is watched before it counts as kept.
constexpr auto keep_watch = std::chrono::milliseconds(1500);

// The environment of a run in the GNOME session.
const std::vector<std::string> gnome_env = {"XDG_CURRENT_DESKTOP=GNOME",
                                            "DESKTOP_SESSION=gnome"};

using settings_ptr = gobject_ptr<GSettings>;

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

// The colour at the centre of the shell's screen; none, with the reason in
// why, when no screenshot came.
std::optional<uint32_t> centre_colour(std::string& why) {
  GDBusConnection* bus = screenshot_bus();
  if (bus == nullptr) {
    why = "no session bus";
    return std::nullopt;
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
    return std::nullopt;
  }
  std::optional<uint32_t> rgb = picture_centre(file, &why);
  if (!rgb) why = "unreadable screenshot: " + why;
  return rgb;
}

// Polls the centre until it shows want or the fade had ample time; returns
// what it showed last, as "#RRGGBB" or the reason no screenshot came.
std::string wait_for_centre(uint32_t want) {
  std::string seen;
  wait_for(
      [&] {
        std::string why;
        const std::optional<uint32_t> rgb = centre_colour(why);
        seen = rgb ? hex(rgb) : why;
        return rgb == want;
      },
      change_timeout);
  return seen;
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
// given a name that Windows lists last, so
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
  // Try names until one comes last in Windows' order; the last try is kept.
  for (int attempt = 0; attempt < 100; ++attempt) {
    folder.broken = "wrecked " + std::to_string(attempt) + ".png";
    const std::string path = folder.path + "/" + folder.broken;
    make_broken_picture(path, broken_picture::text);
    if (windows_listing(folder.path).back() == folder.broken || attempt == 99)
      break;
    unlink(path.c_str());
  }
  return folder;
}

// The picture the program must choose, and what it says about the broken
// one when that is listed after it.
const picture* expected_choice(const picture_folder& folder,
                               std::string& skipped) {
  std::set<std::string> names;
  for (const picture& p : folder.pictures) names.insert(p.name);
  const std::string chosen = last_listed(folder.path, names);
  skipped.clear();
  if (last_listed(folder.path, {chosen, folder.broken}) == folder.broken) {
    skipped = "folderwall: skipped " + folder.broken +
              ": not a picture that can be shown\n";
  }
  for (const picture& p : folder.pictures) {
    if (p.name == chosen) return &p;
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

// Under the placement none the shell draws only the background colour: the
// run sets zoom with the picture, so that the picture shows.
TEST(GnomeShell, ShowsThePictureWhenThePlacementWasNone) {
  set_color_scheme("default");
  {
    settings_ptr settings(g_settings_new("org.gnome.desktop.background"));
    ASSERT_TRUE(
        g_settings_set_string(settings.get(), "picture-options", "none"));
    g_settings_sync();
  }
  const std::string folder = make_test_dir("placement none");
  const picture coral{"coral.png", 0xF07050};
  make_picture(folder + "/" + coral.name, coral.rgb, 64, 48);
  const program_result result = run_program({folder, gnome_env});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(wait_for_centre(coral.rgb), hex(coral.rgb));
}

// A folder where nothing can be shown leaves the background as it was.
TEST(GnomeShell, KeepsTheBackgroundWhenNoPictureCanBeShown) {
  std::string why;
  const std::optional<uint32_t> before = centre_colour(why);
  ASSERT_TRUE(before) << why;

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
  const std::optional<uint32_t> after = centre_colour(why);
  ASSERT_TRUE(after) << why;
  EXPECT_EQ(hex(after), hex(before));
}

// The shell draws AVIF, HEIC and JPEG XL through GdkPixbuf where it has their
// loader; where it has none (JPEG XL on Debian 12) the picture is skipped
// with that said, and the PNG before it shown.
TEST(GnomeShell, ShowsAvifHeicAndJxlWhereGdkPixbufHasTheirLoader) {
  set_color_scheme("default");
  const struct {
    const char* what;
    encoded_kind kind;
    const char* name;
    uint32_t rgb;
  } rows[] = {
      {"AVIF", encoded_kind::avif, "z.avif", 0xD04020},
      {"HEIC", encoded_kind::heic, "z.HEIC", 0x20A0D0},
      {"JPEG XL", encoded_kind::jxl, "z.jxl", 0xC0C020},
      {"JPEG XL in its container", encoded_kind::jxl_container, "z.jxl",
       0x6020C0},
  };
  uint32_t before = 0x105010;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string folder = make_test_dir(std::string("extra ") + r.what);
    before += 0x101010;
    make_picture(folder + "/a.png", before, 64, 48);
    std::string why;
    ASSERT_TRUE(make_encoded_picture(folder + "/" + r.name, r.kind, 320, 240,
                                     r.rgb, why))
        << why;
    const bool shown = gdk_pixbuf_takes(mime_type_of(r.kind));
    const program_result result = run_program({folder, gnome_env});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, shown
                              ? ""
                              : "folderwall: skipped " + std::string(r.name) +
                                    ": " + missing_loader_words(r.kind) + "\n");
    const uint32_t want = shown ? r.rgb : before;
    std::optional<uint32_t> seen;
    EXPECT_TRUE(wait_for(
        [&] { return near_encoded_colour(seen = centre_colour(why), want); },
        change_timeout))
        << "expected " << hex(want) << ", saw " << (seen ? hex(seen) : why);
  }
}

}  // namespace
