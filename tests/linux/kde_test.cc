// The real program against a real plasmashell (5.27, 6.3) under Xvfb, or on
// kwin_wayland, started for the binary by desktops/kde.sh (and once more
// here, with a kiosk lock). On Wayland there is no screen to read: the
// checks are what the shell saved and its answers.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/exit_status.h"
#include "common/run.h"
#include "common/test_support.h"
#include "desktop_test_support.h"
#include "exif_support.h"
#include "linux/support/glib_ptr.h"
#include "picture_support.h"
#include "qt_plugin_support.h"

namespace {

constexpr char appletsrc_name[] = "plasma-org.kde.plasma.desktop-appletsrc";
constexpr char wallpaper_group_tail[] = "[Wallpaper][org.kde.image][General]";
// The shell needs ~0.5 s to show a picture.
constexpr auto paint_timeout = std::chrono::seconds(15);
// How long a refused change is given to show up anyway.
constexpr auto settle_time = std::chrono::seconds(2);

// The running plasmashell: kde.sh's, then the one the kiosk case starts.
pid_t plasma_pid = 0;

std::string config_home() { return getenv("XDG_CONFIG_HOME"); }

// Starts plasmashell again the way kde.sh does, and waits for its desktops.
bool start_plasma() {
  const program_result started =
      run_command({getenv("FOLDERWALL_KDE_SH"), "--start-shell"});
  plasma_pid = atoi(started.out.c_str());
  if (started.status != 0 || plasma_pid <= 0) {
    ADD_FAILURE() << "plasmashell did not start: " << started.err;
    return false;
  }
  return true;
}

// Whether plasmashell holds its name on the session bus: a moment longer
// than its process lives.
bool shell_on_bus() {
  gobject_ptr<GDBusConnection> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  variant_ptr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.plasmashell"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

bool is_near(std::optional<uint32_t> shown, uint32_t rgb) {
  if (!shown) return false;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = (*shown >> shift) & 0xff;
    const int b = (rgb >> shift) & 0xff;
    if (abs(a - b) > 6) return false;
  }
  return true;
}

// Whether the shell draws on an X screen this test can read.
bool on_x() { return getenv("DISPLAY") != nullptr; }

// Waits until the screen centre shows rgb; false after the timeout. True
// on Wayland, where only what the shell saved is read back.
bool screen_shows(uint32_t rgb) {
  if (!on_x()) return true;
  return wait_for([&] { return is_near(root_centre(), rgb); }, paint_timeout);
}

// What the shell saved: each desktop's Image and every containment's
// wallpaper plugin, by group.
struct saved_config {
  std::map<std::string, std::string> images;
  std::map<std::string, std::string> plugins;
  std::string text;
};

saved_config read_saved_config() {
  saved_config saved;
  saved.text = read_bytes(config_home() + "/" + appletsrc_name);
  std::string group;
  size_t start = 0;
  while (start < saved.text.size()) {
    size_t end = saved.text.find('\n', start);
    if (end == std::string::npos) end = saved.text.size();
    const std::string line = saved.text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("[", 0) == 0) {
      group = line;
    } else if (line.rfind("Image=", 0) == 0 &&
               group.size() > sizeof wallpaper_group_tail &&
               group.compare(group.size() + 1 - sizeof wallpaper_group_tail,
                             std::string::npos, wallpaper_group_tail) == 0) {
      saved.images[group] = line.substr(6);
    } else if (line.rfind("wallpaperplugin=", 0) == 0) {
      saved.plugins[group] = line.substr(16);
    }
  }
  return saved;
}

std::string uri_of(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

// Checks that every desktop holds path with the image plugin, and that no
// containment was switched to another plugin.
void expect_saved(const std::string& path) {
  const saved_config saved = read_saved_config();
  ASSERT_FALSE(saved.images.empty()) << saved.text;
  for (const auto& [group, image] : saved.images) {
    EXPECT_EQ(image, uri_of(path)) << group;
  }
  for (const auto& [group, plugin] : saved.plugins) {
    EXPECT_EQ(plugin, "org.kde.image") << group;
  }
}

program_result run_in(const std::string& folder) {
  return run_program({folder, {"XDG_CURRENT_DESKTOP=KDE", "DESKTOP_SESSION"}});
}

TEST(KdePlasma, SetsTheLastShowablePictureOnEveryDesktop) {
  const std::string dir = make_test_dir("several");
  struct picture {
    uint32_t rgb;
    const char* type;
  };
  const std::map<std::string, picture> pictures = {
      {"bay.png", {0xd03020, "png"}},
      {"dune.bmp", {0x20a040, "bmp"}},
      {"moor.jpg", {0x3050e0, "jpeg"}}};
  for (const auto& [name, pic] : pictures) {
    make_picture(join(dir, name), pic.rgb, 16, 16, pic.type);
  }
  make_broken_picture(join(dir, "torn.png"), broken_picture::text);
  std::set<std::string> showable;
  for (const auto& [name, pic] : pictures) showable.insert(name);
  const std::string expected = last_listed(dir, showable);

  const program_result result = run_in(dir);

  EXPECT_EQ(result.status, status_ok) << result.err;
  EXPECT_EQ(result.out, "");
  expect_saved(join(dir, expected));
  EXPECT_TRUE(screen_shows(pictures.at(expected).rgb))
      << expected << " not shown; centre is " << hex(root_centre());
}

TEST(KdePlasma, HostileNamesReachThePictureAndNothingElse) {
  // Each name, pasted into the script instead of escaped, would print
  // INJECTED, store another Image or switch the plugin.
  struct row {
    const char* what;
    const char* folder;  // made inside the row's folder first, or ""
    const char* name;
  };
  const row rows[] = {
      {"single quote", "", "a'+print('INJECTED')+'.png"},
      {"double quote", "", "b\"+print(\"INJECTED\")+\".png"},
      {"quote builds another Image", "", "c'+'INJECTED'+'.png"},
      {"quote switches the plugin", "",
       "d'+(desktops().pop().wallpaperPlugin='org.kde.color')+'.png"},
      {"backslash before a quote", "", "e\\'+print('INJECTED')+\\'.png"},
      {"newline", "", "f\n'+print('INJECTED')+'\n.png"},
      {"line separator", "", "g\u2028'+print('INJECTED')+'\u2029.png"},
      {"closing script tag in the path", "<",
       "script>'+print('INJECTED')+'.png"},
      {"beyond U+FFFF", "", "h\U0001F5BC'+print('INJECTED')+'.png"},
      {"percent, hash and space", "", "i 50%25 #1'+print('INJECTED')+'.png"},
  };
  const uint32_t colours[] = {0xe04040, 0x40e040, 0x4040e0, 0xe0e040, 0xe040e0,
                              0x40e0e0, 0x904010, 0x109040, 0x401090, 0xf0a0a0};
  static_assert(std::size(colours) == std::size(rows));
  int index = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const uint32_t rgb = colours[index];
    std::string dir = make_test_dir("hostile-" + std::to_string(index++));
    if (*r.folder != '\0') {
      dir = join(dir, r.folder);
      make_dir(dir);
    }
    const std::string path = join(dir, r.name);
    make_picture(path, rgb);

    const program_result result = run_in(dir);

    EXPECT_EQ(result.status, status_ok) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");  // an injected print() would show here
    expect_saved(path);
    EXPECT_TRUE(screen_shows(rgb))
        << "centre is " << hex(root_centre()) << ", not " << hex(rgb);
  }
}

// A screen of Plasma's that holds a desktop, as the shell itself places it.
struct plasma_screen {
  int number, x, y, width, height;
};

// Plasma's screens, leftmost first, asked of the shell in a script of the
// test's own.
std::vector<plasma_screen> plasma_screens() {
  gobject_ptr<GDBusConnection> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  std::vector<plasma_screen> screens;
  if (!bus) return screens;
  const char* script =
      "var ds = desktops(), o = '';\n"
      "for (var i = 0; i < ds.length; ++i) {\n"
      "  var g = screenGeometry(ds[i].screen);\n"
      "  o += ds[i].screen + ' ' + g.x + ' ' + g.y + ' ' + g.width + ' ' +\n"
      "      g.height + ' ';\n"
      "}\n"
      "print(o);\n";
  variant_ptr reply(g_dbus_connection_call_sync(
      bus.get(), "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell",
      "evaluateScript", g_variant_new("(s)", script), G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  if (!reply) return screens;
  const char* answer = nullptr;
  g_variant_get(reply.get(), "(&s)", &answer);
  std::istringstream fields(answer);
  plasma_screen screen{};
  while (fields >> screen.number >> screen.x >> screen.y >> screen.width >>
         screen.height) {
    if (std::none_of(screens.begin(), screens.end(), [&](const auto& other) {
          return other.number == screen.number;
        })) {
      screens.push_back(screen);
    }
  }
  std::sort(screens.begin(), screens.end(), [](const auto& a, const auto& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
  return screens;
}

// Each desktop containment's screen (its lastScreen) and the Image it saved.
std::vector<std::pair<int, std::string>> saved_desktop_images() {
  const saved_config saved = read_saved_config();
  std::vector<std::pair<int, std::string>> desktops;
  std::string group;
  int screen = -1;
  bool desktop = false;
  std::istringstream lines(saved.text + "\n[end]\n");
  std::string line;
  std::map<std::string, int> screens;
  while (std::getline(lines, line)) {
    if (line.rfind("[", 0) == 0) {
      if (desktop) screens[group] = screen;
      group = line;
      screen = -1;
      desktop = false;
    } else if (line.rfind("lastScreen=", 0) == 0) {
      screen = atoi(line.c_str() + 11);
    } else if (line == "plugin=org.kde.plasma.folder" ||
               line == "plugin=org.kde.desktopcontainment") {
      desktop = true;
    }
  }
  for (const auto& [containment, number] : screens) {
    const auto image = saved.images.find(containment + wallpaper_group_tail);
    desktops.emplace_back(
        number, image == saved.images.end() ? std::string() : image->second);
  }
  return desktops;
}

// With --per-monitor each desktop gets its screen's own picture in one
// script, the leftmost screen the earliest of the last ones; fewer pictures
// than screens repeat from the first, a picture that cannot be shown is
// passed over, and a hostile name reaches its screen as it is. One screen
// under kde.sh's Xvfb and on Wayland; two (2560x1440 beside 1920x1080) on
// xorg.sh's dummy monitors.
TEST(KdePlasmaMonitors, PerMonitorGivesEachScreenItsOwnPicture) {
  const std::vector<plasma_screen> screens = plasma_screens();
  ASSERT_FALSE(screens.empty());
  ASSERT_LE(screens.size(), 2u) << "the rows are written for one or two";
  const std::string hostile = "b'+print('INJECTED')+'\n\\ $(id) \xc3\xa9.png";
  struct picture {
    std::string name;
    uint32_t rgb;  // 0 for one that cannot be shown
  };
  struct row {
    const char* what;
    std::vector<picture> pictures;
    // The screens' pictures, leftmost first, with two screens and one.
    std::vector<std::string> two, one;
    std::string skipped;  // said with two screens
  };
  const row rows[] = {
      {"a picture each",
       {{"a.png", 0xD02010}, {"b.png", 0x10C040}, {"c.png", 0x2040D0}},
       {"b.png", "c.png"},
       {"c.png"},
       ""},
      {"fewer pictures than screens",
       {{"only.png", 0xC0A020}},
       {"only.png", "only.png"},
       {"only.png"},
       ""},
      {"a skipped picture in the middle of the group",
       {{"a.png", 0xD02011},
        {"b.png", 0x10C041},
        {"c.png", 0},
        {"d.png", 0x2040D1}},
       {"b.png", "d.png"},
       {"d.png"},
       "c.png"},
      {"a hostile name on one screen",
       {{"a.png", 0x20A0A0}, {hostile, 0xA020A0}},
       {"a.png", hostile},
       {hostile},
       ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("per screen ") + r.what);
    std::map<std::string, uint32_t> colour;
    for (const picture& p : r.pictures) {
      if (p.rgb == 0) {
        make_broken_picture(join(dir, p.name), broken_picture::text);
      } else {
        make_picture(join(dir, p.name), p.rgb);
      }
      colour[p.name] = p.rgb;
    }
    const program_result result =
        run_program({dir,
                     {"XDG_CURRENT_DESKTOP=KDE", "DESKTOP_SESSION"},
                     {"--per-monitor"}});
    EXPECT_EQ(result.status, status_ok) << result.err;
    EXPECT_EQ(result.out, "");
    const bool two = screens.size() == 2;
    if (two && !r.skipped.empty()) {
      EXPECT_EQ(result.err.rfind("folderwall: skipped " + r.skipped + ": ", 0),
                0u)
          << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
          << result.err;
    } else {
      EXPECT_EQ(result.err, "");  // an injected print() would show here
    }
    const std::vector<std::string>& shown = two ? r.two : r.one;
    std::map<int, std::string> wanted;
    for (size_t i = 0; i < screens.size(); ++i) {
      wanted[screens[i].number] = uri_of(join(dir, shown[i]));
    }
    const auto desktops = saved_desktop_images();
    EXPECT_FALSE(desktops.empty());
    for (const auto& [screen, image] : desktops) {
      EXPECT_EQ(image, wanted[screen]) << "the desktop on screen " << screen;
    }
    for (const auto& [group, plugin] : read_saved_config().plugins) {
      EXPECT_EQ(plugin, "org.kde.image") << group;
    }
    // A quarter in from the top left: across each desktop's centre the
    // folder view writes a line of text here (it cannot start its KIO
    // worker), which a centre pixel may fall on.
    for (size_t i = 0; i < screens.size() && on_x(); ++i) {
      const plasma_screen& s = screens[i];
      const uint32_t rgb = colour[shown[i]];
      std::optional<uint32_t> seen;
      EXPECT_TRUE(wait_for(
          [&] {
            return is_near(
                seen = root_pixel(s.x + s.width / 4, s.y + s.height / 4), rgb);
          },
          paint_timeout))
          << "screen " << s.number << " shows " << hex(seen) << ", not "
          << hex(rgb);
    }
  }
}

// Plasma turns a photo upright by its EXIF orientation: nothing is said, and
// the screen shows it turned.
TEST(KdePlasma, APhotoIsShownUprightWithoutAWord) {
  const int orientations[] = {0, 3, 6, 8};
  for (const int orientation : orientations) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const std::string dir =
        make_test_dir("orientation " + std::to_string(orientation));
    const std::string path = join(dir, "photo.jpg");
    make_oriented_jpeg(path, orientation);
    const program_result result = run_in(dir);
    EXPECT_EQ(result.status, status_ok) << result.err;
    EXPECT_EQ(result.err, "");
    expect_saved(path);
    if (!on_x()) continue;
    EXPECT_TRUE(top_left_shows(quadrant_colours[upright_top_left(orientation)],
                               paint_timeout));
  }
}

// Qt's major version under the shell: Plasma 5 runs on Qt 5, Plasma 6 on
// Qt 6 ("plasmashell 5.27.5").
int plasma_qt_major() {
  const program_result version = run_command({"plasmashell", "--version"});
  const size_t digit = version.out.find_first_of("0123456789");
  return digit == std::string::npos ? 0 : atoi(version.out.c_str() + digit);
}

// Stops the shell and starts it again, so that it looks for its plugins
// anew.
bool restart_plasma() {
  end_process(plasma_pid);
  if (!wait_for([] { return !shell_on_bus(); }, paint_timeout)) {
    ADD_FAILURE() << "plasmashell still holds its bus name";
    return false;
  }
  return start_plasma();
}

// A WebP, TIFF, AVIF, HEIC or JPEG XL is shown with Qt's image plugins
// (JPEG XL on Debian 12 too, where GdkPixbuf has no loader); without them the
// shell would show its default picture, so the picture is skipped, naming the
// package, and the one before it is set. kde.sh runs the shell and this
// binary in one mount namespace of their own, where the plugins are hidden.
TEST(KdePlasmaQtPlugins, APluginsFormatIsSetOnlyWhereQtHasThePlugin) {
  const int major = plasma_qt_major();
  ASSERT_TRUE(major == 5 || major == 6);
  for (const qt_plugin_row& r : qt_plugin_rows) {
    SCOPED_TRACE(std::string(r.format) + " with the plugin");
    const std::string dir = make_test_dir(std::string("plugin-") + r.type);
    const std::string path = join(dir, std::string("b.") + r.type);
    make_plugin_picture(path, r);
    const program_result result = run_in(dir);
    EXPECT_EQ(result.status, status_ok) << result.err;
    EXPECT_EQ(result.err, "");
    expect_saved(path);
    EXPECT_TRUE(screen_shows(r.rgb)) << "centre is " << hex(root_centre());
  }

  const std::vector<std::string> plugins = qt_plugin_files();
  const std::vector<plugin_hiding> hidings = copies_without(plugins);
  ASSERT_FALSE(hidings.empty());
  ASSERT_TRUE(hide_plugins(hidings));
  ASSERT_TRUE(restart_plasma());
  for (const qt_plugin_row& r : qt_plugin_rows) {
    SCOPED_TRACE(std::string(r.format) + " without the plugin");
    const std::string dir = make_test_dir(std::string("no-plugin-") + r.type);
    make_picture(join(dir, "a.png"), r.before_rgb);
    make_plugin_picture(join(dir, std::string("b.") + r.type), r);
    const program_result result = run_in(dir);
    EXPECT_EQ(result.status, status_ok) << result.err;
    EXPECT_EQ(result.err, plugin_skip_line("KDE Plasma", r, major));
    expect_saved(join(dir, "a.png"));
    EXPECT_TRUE(screen_shows(r.before_rgb))
        << "centre is " << hex(root_centre());
  }
  // The shell maps the copies: it goes first.
  end_process(plasma_pid);
  EXPECT_TRUE(wait_for([] { return !shell_on_bus(); }, paint_timeout));
  EXPECT_TRUE(unhide_plugins(hidings));
  ASSERT_TRUE(start_plasma());
  // Painted again before the next test reads the screen.
  EXPECT_TRUE(
      screen_shows(qt_plugin_rows[std::size(qt_plugin_rows) - 1].before_rgb))
      << "centre is " << hex(root_centre());
}

// Runs last: it stops the shell and starts it again under a kiosk lock.
TEST(KdePlasmaRefusal, AStoppedOrLockedShellLeavesTheWallpaper) {
  const std::string dir = make_test_dir("refused");
  make_picture(join(dir, "new.png"), 0x00ffff);
  const std::optional<uint32_t> shown_before =
      on_x() ? root_centre() : std::optional<uint32_t>(0);
  const saved_config saved_before = read_saved_config();
  ASSERT_FALSE(saved_before.images.empty());
  ASSERT_TRUE(shown_before);
  const std::string refused = "folderwall: KDE Plasma refused the wallpaper: ";

  end_process(plasma_pid);
  ASSERT_TRUE(wait_for([] { return !shell_on_bus(); }, paint_timeout));
  {
    SCOPED_TRACE("no plasmashell on the bus");
    const program_result result = run_in(dir);
    EXPECT_EQ(result.status, status_all_refused);
    EXPECT_EQ(result.out, "");
    // Not running is no refusal of Plasma's.
    EXPECT_EQ(result.err,
              "folderwall: plasmashell is not running on the session bus; the "
              "wallpaper was not changed\n");
    EXPECT_EQ(read_saved_config().images, saved_before.images);
  }

  write_bytes(config_home() + "/kdeglobals",
              "[KDE Action Restrictions][$i]\n"
              "plasma/plasmashell/unlockedDesktop=false\n");
  ASSERT_TRUE(start_plasma());
  // Painted again from the saved picture before the refused call.
  ASSERT_TRUE(screen_shows(*shown_before)) << hex(root_centre());
  {
    SCOPED_TRACE("kiosk lock");
    const program_result result = run_in(dir);
    EXPECT_EQ(result.status, status_all_refused);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, refused + "Widgets are locked\n");
    std::this_thread::sleep_for(settle_time);
    EXPECT_EQ(read_saved_config().images, saved_before.images);
    if (on_x()) {
      EXPECT_TRUE(is_near(root_centre(), *shown_before)) << hex(root_centre());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* shell = getenv("FOLDERWALL_PLASMA_PID");
  if ((getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr) ||
      getenv("XDG_CONFIG_HOME") == nullptr || shell == nullptr ||
      getenv("FOLDERWALL_KDE_SH") == nullptr) {
    fprintf(stderr, "run this under tests/linux/desktops/kde.sh\n");
    return 1;
  }
  plasma_pid = atoi(shell);
  return RUN_ALL_TESTS();
}
