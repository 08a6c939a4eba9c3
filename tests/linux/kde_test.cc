// The real program against a real plasmashell 5.27, started once for the
// binary (and once more with a kiosk lock), in the private D-Bus session and
// X display that kde_test.sh provides.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "common/run.h"
#include "common/test_support.h"
#include "desktop_test_support.h"
#include "picture_support.h"

namespace {

constexpr char appletsrc_name[] = "plasma-org.kde.plasma.desktop-appletsrc";
constexpr char wallpaper_group_tail[] = "[Wallpaper][org.kde.image][General]";
// The shell needs 0.3 to 2 s to show its desktops, ~0.5 s to show a picture.
constexpr double start_timeout_s = 60;
constexpr double paint_timeout_s = 15;
// How long a refused change is given to show up anyway.
constexpr double settle_s = 2;
constexpr int screen_width = 1024;
constexpr int screen_height = 768;

// The plasmashell this binary started, or 0.
pid_t plasma_pid = 0;

std::string config_home() { return getenv("XDG_CONFIG_HOME"); }

double now_s() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Polls done every 100 ms until it holds or timeout_s pass.
bool wait_until(const std::function<bool()>& done, double timeout_s) {
  const double give_up = now_s() + timeout_s;
  for (;;) {
    if (done()) return true;
    if (now_s() > give_up) return false;
    usleep(100 * 1000);
  }
}

GDBusConnection* session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    ADD_FAILURE() << "no session bus: " << error->message;
    g_error_free(error);
  }
  return bus;
}

// What evaluateScript answered: the script's output, or the D-Bus error.
struct script_answer {
  bool ok;
  std::string text;
  bool shell_listening;  // false while nobody serves the method yet
};

script_answer evaluate(const std::string& script) {
  GDBusConnection* bus = session_bus();
  if (bus == nullptr) return {false, "no bus", false};
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell",
      "evaluateScript", g_variant_new("(s)", script.c_str()),
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr,
      &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    const bool listening =
        !g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) &&
        !g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) &&
        !g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) &&
        !g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
    g_dbus_error_strip_remote_error(error);
    script_answer answer{false, error->message, listening};
    g_error_free(error);
    return answer;
  }
  const char* text = nullptr;
  g_variant_get(reply, "(&s)", &text);
  script_answer answer{true, text, true};
  g_variant_unref(reply);
  return answer;
}

// The D-Bus-activated helpers take the bus daemon's environment, which the
// private session started without DISPLAY.
void give_bus_the_display() {
  GDBusConnection* bus = session_bus();
  if (bus == nullptr) return;
  GVariantBuilder env;
  g_variant_builder_init(&env, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&env, "{ss}", "DISPLAY", getenv("DISPLAY"));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus", "UpdateActivationEnvironment",
      g_variant_new("(a{ss})", &env), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, &error);
  if (reply == nullptr) {
    ADD_FAILURE() << "cannot pass DISPLAY to the bus: " << error->message;
    g_error_free(error);
  } else {
    g_variant_unref(reply);
  }
  g_object_unref(bus);
}

// Starts plasmashell with its output in a log in the private HOME and waits
// until its scripting interface answers.
bool start_plasma() {
  const std::string log = std::string(getenv("HOME")) + "/plasmashell.log";
  plasma_pid = fork();
  if (plasma_pid == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    execlp("plasmashell", "plasmashell", "--no-respawn", nullptr);
    _exit(127);
  }
  const bool up = wait_until(
      [] { return evaluate("print(1)").shell_listening; }, start_timeout_s);
  if (!up) ADD_FAILURE() << "plasmashell did not answer; see " << log;
  return up;
}

void stop_plasma() {
  if (plasma_pid <= 0) return;
  kill(plasma_pid, SIGTERM);
  int status = 0;
  const bool ended = wait_until(
      [&] { return waitpid(plasma_pid, &status, WNOHANG) == plasma_pid; }, 10);
  if (!ended) {
    kill(plasma_pid, SIGKILL);
    waitpid(plasma_pid, &status, 0);
  }
  plasma_pid = 0;
}

// Right after the start the shell may see no desktop yet.
bool wait_for_desktops() {
  const bool ready = wait_until(
      [] {
        const script_answer answer = evaluate("print(desktops().length)");
        return answer.ok && answer.text != "0";
      },
      start_timeout_s);
  if (!ready) ADD_FAILURE() << "plasmashell showed no desktop";
  return ready;
}

// The root window's centre pixel as 0xRRGGBB, or -1.
long screen_centre() {
  const std::string crop = "1x1+" + std::to_string(screen_width / 2) + "+" +
                           std::to_string(screen_height / 2);
  const program_result shot = run_command(
      {"import", "-window", "root", "-crop", crop, "-depth", "8", "txt:-"});
  // The pixel line, after the header comment: "0,0: (r,g,b)  #RRGGBB  ...".
  const size_t hash = shot.out.find('#', shot.out.find('\n'));
  if (shot.status != 0 || hash == std::string::npos) return -1;
  return strtol(shot.out.substr(hash + 1, 6).c_str(), nullptr, 16);
}

bool is_near(long shown, uint32_t rgb) {
  if (shown < 0) return false;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = (shown >> shift) & 0xff;
    const int b = (rgb >> shift) & 0xff;
    if (abs(a - b) > 6) return false;
  }
  return true;
}

// Waits until the screen centre shows rgb; false after the timeout.
bool screen_shows(uint32_t rgb) {
  return wait_until([&] { return is_near(screen_centre(), rgb); },
                    paint_timeout_s);
}

std::string hex(long rgb) {
  char text[16];
  snprintf(text, sizeof text, "#%06lX", rgb);
  return text;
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
  std::string expected;
  for (const std::string& name : list_dir(dir)) {
    if (pictures.count(name) != 0) expected = name;
  }

  const program_result result = run_in(dir);

  EXPECT_EQ(result.status, status_ok) << result.err;
  EXPECT_EQ(result.out, "");
  expect_saved(join(dir, expected));
  EXPECT_TRUE(screen_shows(pictures.at(expected).rgb))
      << expected << " not shown; centre is " << hex(screen_centre());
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
        << "centre is " << hex(screen_centre()) << ", not " << hex(rgb);
  }
}

// Runs last: it stops the shell and starts it again under a kiosk lock.
TEST(KdePlasmaRefusal, AStoppedOrLockedShellLeavesTheWallpaper) {
  const std::string dir = make_test_dir("refused");
  make_picture(join(dir, "new.png"), 0x00ffff);
  const long shown_before = screen_centre();
  const saved_config saved_before = read_saved_config();
  ASSERT_FALSE(saved_before.images.empty());
  ASSERT_GE(shown_before, 0);
  const std::string refused = "folderwall: KDE Plasma refused the wallpaper: ";

  stop_plasma();
  {
    SCOPED_TRACE("no plasmashell on the bus");
    const program_result result = run_in(dir);
    EXPECT_EQ(result.status, status_all_refused);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              refused + "plasmashell is not running on the session bus\n");
    EXPECT_EQ(read_saved_config().images, saved_before.images);
  }

  write_bytes(config_home() + "/kdeglobals",
              "[KDE Action Restrictions][$i]\n"
              "plasma/plasmashell/unlockedDesktop=false\n");
  ASSERT_TRUE(start_plasma());
  // Painted again from the saved picture before the refused call.
  ASSERT_TRUE(screen_shows(static_cast<uint32_t>(shown_before)))
      << hex(screen_centre());
  {
    SCOPED_TRACE("kiosk lock");
    const program_result result = run_in(dir);
    EXPECT_EQ(result.status, status_all_refused);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, refused + "Widgets are locked\n");
    usleep(static_cast<useconds_t>(settle_s * 1e6));
    EXPECT_EQ(read_saved_config().images, saved_before.images);
    EXPECT_TRUE(is_near(screen_centre(), static_cast<uint32_t>(shown_before)))
        << hex(screen_centre());
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (getenv("DISPLAY") == nullptr || getenv("XDG_CONFIG_HOME") == nullptr) {
    fprintf(stderr, "run through kde_test.sh, which gives a display\n");
    return 1;
  }
  give_bus_the_display();
  if (!start_plasma() || !wait_for_desktops()) {
    stop_plasma();
    return 1;
  }
  const int status = RUN_ALL_TESTS();
  stop_plasma();
  return status;
}
