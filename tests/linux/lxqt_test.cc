// The real program against a real pcmanfm-qt 1.2.1 drawing the desktop under
// Xvfb and openbox, in the private session desktops/lxqt.sh starts. Tests
// that need pcmanfm-qt otherwise (another profile or mode, a file manager
// only, none at all) stop it and start their own.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "exif_support.h"
#include "linux/support/glib_ptr.h"
#include "linux/support/qt_settings.h"
#include "lx_desktop_support.h"
#include "picture_support.h"
#include "qt_plugin_support.h"

namespace {

// Drives a live pcmanfm-qt through complete runs of the program and checks what each left behind.
// A test brings pcmanfm-qt into the state it needs, runs the program in a folder made for the
// purpose, then compares exit status, stderr, a pixel on the screen and usually the saved setting.
// The tests share one pcmanfm-qt, recorded in pcmanfm_qt_pid and pcmanfm_qt_args, which main fills
// before they start. The two must change together, because run_pcmanfm_qt decides from them
// whether the running process will do or another must be started.
constexpr char refused[] = "folderwall: LXQt refused the wallpaper: ";
// The desktop's background colour where a fitted picture leaves room.
constexpr uint32_t background = 0x000000;

// The pcmanfm-qt now running with its arguments after the program name,
// and whether this binary started it.
pid_t pcmanfm_qt_pid = 0;
std::vector<std::string> pcmanfm_qt_args;

// XDG_CONFIG_HOME must be set: getenv gives null otherwise, and no std::string can be built from
// that.
std::string config_home() { return getenv("XDG_CONFIG_HOME"); }

// A test that starts pcmanfm-qt with another profile must pass that name here too: profile
// "fitted" has its own file, pcmanfm-qt/fitted/settings.conf, and the default argument would read
// the one of "lxqt".
std::string settings_path(const std::string& profile = "lxqt") {
  return config_home() + "/pcmanfm-qt/" + profile + "/settings.conf";
}

// A value of [Desktop] in the settings file at path, as QSettings reads it.
std::string stored_in(const std::string& path, const char* key) {
  std::string value;
  std::string why;
  if (!read_qt_settings_string(path, "Desktop", key, value, why)) {
    return "(" + why + ")";
  }
  return value;
}

std::string stored(const char* key, const std::string& profile = "lxqt") {
  return stored_in(settings_path(profile), key);
}

// pcmanfm-qt's desktopManagerEnabled: "true", "false" or "absent".
std::string desktop_manager_state() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  // Kept apart from "absent", so that stop_pcmanfm_qt does not take a lost bus for a pcmanfm-qt
  // that has ended.
  if (bus == nullptr) {
    g_error_free(error);
    return "no bus";
  }
  // Asking must not change the answer: without NO_AUTO_START the bus could start a service for the
  // name, and the refusal test installs just such a service file.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.pcmanfm.PCManFM", "/Application",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.pcmanfm.Application", "desktopManagerEnabled"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
      &error);
  g_object_unref(bus);
  // A call that fails for another reason, such as no reply within 5 seconds, counts as absent too.
  if (reply == nullptr) {
    g_error_free(error);
    return "absent";
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool enabled = g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return enabled ? "true" : "false";
}

void stop_pcmanfm_qt() {
  end_process(pcmanfm_qt_pid);
  pcmanfm_qt_pid = 0;
  pcmanfm_qt_args.clear();
  // The name must be free before another start: run_pcmanfm_qt asks the same name whether the new
  // process is ready, and an old owner would answer in its place.
  EXPECT_TRUE(wait_for([] { return desktop_manager_state() == "absent"; },
                       std::chrono::seconds(10)))
      << "pcmanfm-qt still owns its bus name";
}

// Starts pcmanfm-qt (argv, perhaps under a wrapper) with env through the
// start script's pcmanfm-qt-start, which starts a hung one again; returns
// its PID once it answers as a desktop or as a file manager only, else 0.
pid_t start_pcmanfm_qt(const std::vector<std::string>& argv,
                       const std::vector<std::string>& env, bool desktop) {
  int pid_pipe[2];
  if (pipe2(pid_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return 0;
  }
  const std::string log = std::string(getenv("TMPDIR")) + "/pcmanfm-qt.log";
  std::vector<std::string> command{getenv("FOLDERWALL_PCMANFM_QT_START"), log,
                                   desktop ? "true" : "false"};
  command.insert(command.end(), argv.begin(), argv.end());
  const pid_t starter = start_daemon(command, env, log, pid_pipe[1]);
  close(pid_pipe[1]);
  std::string out;
  char chunk[64];
  ssize_t got;
  while ((got = read(pid_pipe[0], chunk, sizeof chunk)) > 0) {
    out.append(chunk, got);
  }
  close(pid_pipe[0]);
  int status = 0;
  waitpid(starter, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) {
    ADD_FAILURE() << "pcmanfm-qt did not answer in five starts (see " << log
                  << ")";
    return 0;
  }
  return atoi(out.c_str());
}

// Runs pcmanfm-qt with args (none: not at all) unless it already runs so,
// and waits until it answers as a desktop or as a file manager.
void run_pcmanfm_qt(const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}) {
  if (args == pcmanfm_qt_args && env.empty() &&
      (pcmanfm_qt_pid > 0) == !args.empty()) {
    return;
  }
  if (pcmanfm_qt_pid > 0) stop_pcmanfm_qt();
  if (args.empty()) return;
  std::vector<std::string> argv{"pcmanfm-qt"};
  argv.insert(argv.end(), args.begin(), args.end());
  pcmanfm_qt_pid = start_pcmanfm_qt(
      argv, env,
      std::find(args.begin(), args.end(), "--desktop") != args.end());
  pcmanfm_qt_args = env.empty() ? args : std::vector<std::string>{"(env)"};
}

// The major version `pcmanfm-qt --version` gives ("pcmanfm-qt 2.1.0").
int pcmanfm_qt_major() {
  static const int major = [] {
    const program_result version = run_command({"pcmanfm-qt", "--version"});
    const size_t digit = version.out.find_first_of("0123456789");
    return digit == std::string::npos ? 0 : atoi(version.out.c_str() + digit);
  }();
  return major;
}

// Starts pcmanfm-qt --desktop --profile=lxqt under the command prefix (a
// namespace of its own), with env, in place of the one running.
void run_wrapped_desktop(const std::vector<std::string>& prefix,
                         const std::vector<std::string>& env) {
  if (pcmanfm_qt_pid > 0) stop_pcmanfm_qt();
  std::vector<std::string> argv = prefix;
  argv.insert(argv.end(), {"pcmanfm-qt", "--desktop", "--profile=lxqt"});
  pcmanfm_qt_pid = start_pcmanfm_qt(argv, env, true);
  pcmanfm_qt_args = {"(wrapped)"};
}

// The desktop LXQt starts, as the start script left it.
void run_lxqt_desktop() { run_pcmanfm_qt({"--desktop", "--profile=lxqt"}); }

program_result run_in(const std::string& folder,
                      std::vector<std::string> env = {}) {
  // Goes in front, so that a caller's own XDG_CURRENT_DESKTOP entry comes after it, as the Lubuntu
  // cases need.
  env.insert(env.begin(), "XDG_CURRENT_DESKTOP=LXQt");
  return run_program({folder, env});
}

// Cuts at the last slash: "/t/hostile/a.png" gives "/t/hostile". Slashes cannot occur in a file
// name, so odd names do no harm here.
std::string folder_of(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

TEST(LxqtDesktop, ShowsTheLastPictureAndSavesItsPath) {
  run_lxqt_desktop();
  const std::string dir = make_test_dir("three pictures");
  const uint32_t colours[] = {0x204060, 0x306080, 0x4080A0};
  for (int i = 0; i < 3; ++i) {
    make_picture(dir + "/picture " + std::to_string(i) + ".png", colours[i]);
  }
  const std::string last = windows_listing(dir).back();
  const uint32_t colour = colours[last[8] - '0'];
  const program_result run = run_in(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(screen_shows(colour));
  EXPECT_EQ(stored("Wallpaper"), dir + "/" + last);
}

TEST(LxqtDesktop, HostileNamesAreShownAndReadBack) {
  run_lxqt_desktop();
  const std::string names[] = {
      "double \"quotes\".png",
      "single 'quote'.png",
      "back\\slash.png",
      "new\nline.png",
      "tab\there.png",
      "100% done.png",
      "#hash.png",
      "  spaces  around  .png",
      "中文名字.png",
      "emoji 😀.png",
      "$HOME and $(id).png",
      "semi;colon=equals,comma.png",
      "é1 after an escape.png",
      "escape \x1b[31m.png",
      "no-break\u00a0space, line\u2028separator.png",
      "del\x7f and \u00ff\u0100\u0080.png",
  };
  uint32_t colour = 0x102030;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    colour += 0x080604;
    const std::string path =
        folder_with_picture("hostile " + std::to_string(colour), name, colour);
    const program_result run = run_in(folder_of(path));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(screen_shows(colour));
    EXPECT_EQ(stored("Wallpaper"), path);
  }
}

TEST(LxqtDesktop, ATextPngLastGivesWayToThePictureBefore) {
  run_lxqt_desktop();
  const std::string dir = make_test_dir("text last");
  make_picture(dir + "/one.png", 0x5A3C1E);
  make_picture(dir + "/two.png", 0x5A3C1E);
  const std::string good = make_last_entry_text(dir);
  const std::string text = windows_listing(dir).back();
  const program_result run = run_in(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "folderwall: skipped " + text +
                         ": not a picture that can be shown\n");
  EXPECT_TRUE(screen_shows(0x5A3C1E));
  EXPECT_EQ(stored("Wallpaper"), good);
}

// A WebP, TIFF, AVIF, HEIC or JPEG XL is drawn with Qt's image plugins
// (JPEG XL on Debian 12 too, where GdkPixbuf has no loader); without them
// pcmanfm-qt draws a black desktop, so the picture is skipped, naming the
// package, and the one before it is set. The plugins are hidden in a mount
// namespace of pcmanfm-qt's own: the program sees them as pcmanfm-qt does.
TEST(LxqtQtPlugins, APluginsFormatIsSetOnlyWhereQtHasThePlugin) {
  // pcmanfm-qt 1.x runs on Qt 5, 2.x on Qt 6.
  const int major = pcmanfm_qt_major() == 1 ? 5 : 6;
  run_lxqt_desktop();
  for (const qt_plugin_row& r : qt_plugin_rows) {
    SCOPED_TRACE(std::string(r.format) + " with the plugin");
    const std::string path =
        make_test_dir(std::string("plugin ") + r.type) + "/b." + r.type;
    make_plugin_picture(path, r);
    const program_result run = run_in(folder_of(path));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(screen_shows(r.rgb));
    EXPECT_EQ(stored("Wallpaper"), path);
  }

  const std::vector<std::string> plugins = qt_plugin_files();
  const std::vector<plugin_hiding> hidings = copies_without(plugins);
  ASSERT_FALSE(hidings.empty());
  std::vector<std::string> prefix{
      "unshare",
      "--mount",
      "--",
      "sh",
      "-c",
      "while [ \"$1\" != -- ]; do mount --bind \"$1\" \"$2\" || exit 1; "
      "shift 2; done; shift; exec \"$@\"",
      "sh"};
  for (const plugin_hiding& hiding : hidings) {
    prefix.push_back(hiding.copy);
    prefix.push_back(hiding.target);
  }
  prefix.push_back("--");
  run_wrapped_desktop(prefix, {});
  ASSERT_GT(pcmanfm_qt_pid, 0);
  for (const qt_plugin_row& r : qt_plugin_rows) {
    SCOPED_TRACE(std::string(r.format) + " without the plugin");
    const std::string dir = make_test_dir(std::string("no plugin ") + r.type);
    make_picture(dir + "/a.png", r.before_rgb);
    make_plugin_picture(dir + "/b." + r.type, r);
    const program_result run = run_in(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, plugin_skip_line("LXQt", r, major));
    EXPECT_TRUE(screen_shows(r.before_rgb));
    EXPECT_EQ(stored("Wallpaper"), dir + "/a.png");
  }

  // Qt finds plugins in QT_PLUGIN_PATH too: with that of pcmanfm-qt naming
  // a folder that holds them, the pictures are set and shown.
  const std::string extra = std::string(getenv("TMPDIR")) + "/extra plugins";
  make_dir(extra);
  make_dir(extra + "/imageformats");
  for (const plugin_hiding& hiding : hidings) {
    if (hiding.target.find("/qt" + std::to_string(major) + "/") ==
        std::string::npos) {
      continue;
    }
    for (const std::string& plugin : plugins) {
      std::filesystem::copy_file(
          hiding.target + "/" + plugin, extra + "/imageformats/" + plugin,
          std::filesystem::copy_options::overwrite_existing);
    }
  }
  run_wrapped_desktop(prefix, {"QT_PLUGIN_PATH=/nowhere:" + extra});
  ASSERT_GT(pcmanfm_qt_pid, 0);
  for (const qt_plugin_row& r : qt_plugin_rows) {
    SCOPED_TRACE(std::string(r.format) + " with the plugin in QT_PLUGIN_PATH");
    const std::string dir =
        make_test_dir(std::string("extra plugin ") + r.type);
    make_picture(dir + "/a.png", r.before_rgb);
    make_plugin_picture(dir + "/b." + r.type, r);
    const program_result run = run_in(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(screen_shows(r.rgb));
    EXPECT_EQ(stored("Wallpaper"), dir + "/b." + r.type);
  }
  run_lxqt_desktop();
}

// pcmanfm-qt (1.2, 2.1) draws a photo as stored: one whose EXIF orientation
// lays it on its side gets a line saying so, and the screen shows why.
TEST(LxqtDesktop, APhotoOnItsSideIsSaidAndShownAsStored) {
  run_lxqt_desktop();
  for (const orientation_row& r : as_stored_rows) {
    const std::string name = orientation_name(r);
    SCOPED_TRACE(name);
    // Another picture first, so that the screen read is this row's.
    const uint32_t between = 0x102030 + 0x10 * r.orientation;
    const std::string plain =
        folder_with_picture("before " + name, "plain.png", between);
    ASSERT_EQ(run_in(folder_of(plain)).status, 0);
    ASSERT_TRUE(screen_shows(between, 256, 192));
    const std::string dir = make_test_dir(name);
    make_oriented_jpeg(dir + "/photo.jpg", r.orientation, r.little_endian);
    const program_result run = run_in(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, r.orientation >= 5 ? on_its_side_line("LXQt") : "");
    EXPECT_TRUE(top_left_shows(quadrant_colours[0], std::chrono::seconds(5)));
  }
}

// The mode is pcmanfm-qt's current one, read as pcmanfm-qt looks it up, so a
// wide picture fitted leaves the background above it; without a mode that
// shows a picture, it is stretched over the whole screen.
TEST(LxqtMode, PassesBackTheModePcmanfmQtShows) {
  struct mode_case {
    const char* what;
    std::vector<std::string> args;
    std::string profile;          // what args make it
    std::string user_settings;    // written before the start, if any
    std::string system_settings;  // in an XDG_CONFIG_DIRS folder, if any
    bool fitted;
    // WallpaperMode saved after the change: pcmanfm-qt 1.2 never saves a
    // changed mode, 2.x does.
    const char* mode_after;
    const char* mode_after_2 = nullptr;  // on 2.x, when it differs
  };
  const mode_case cases[] = {
      {"the user's fit",
       {"--desktop", "--profile=fitted"},
       "fitted",
       "[Desktop]\nWallpaperMode=fit\nWallpaper=/gone.png\n",
       "",
       true,
       "fit"},
      {"fit from XDG_CONFIG_DIRS",
       {"--desktop", "-p", "system"},
       "system",
       "",
       "[Desktop]\nWallpaperMode=fit\n",
       true,
       "fit"},
      {"the user's none",
       {"--desktop", "--profile=blank"},
       "blank",
       "[Desktop]\nWallpaperMode=none\n",
       "",
       false,
       "none",
       "stretch"},
      {"nothing at all: profile default",
       {"--desktop"},
       "default",
       "",
       "",
       false,
       "none",
       "stretch"},
  };
  const std::string system_dirs = make_test_dir("system config");
  uint32_t colour = 0x208040;
  for (const mode_case& row : cases) {
    SCOPED_TRACE(row.what);
    colour += 0x100000;
    const std::string& profile = row.profile;
    stop_pcmanfm_qt();
    if (!row.user_settings.empty()) {
      std::filesystem::create_directories(folder_of(settings_path(profile)));
      write_bytes(settings_path(profile), row.user_settings);
    }
    const std::string system_dir = system_dirs + "/pcmanfm-qt/" + profile;
    if (!row.system_settings.empty()) {
      std::filesystem::create_directories(system_dir);
      write_bytes(system_dir + "/settings.conf", row.system_settings);
    }
    const std::string config_dirs = "XDG_CONFIG_DIRS=" + system_dirs;
    run_pcmanfm_qt(row.args, {config_dirs});
    const std::string path = folder_with_picture(
        "mode " + std::to_string(colour), "wide.png", colour, 64, 16);
    const program_result run = run_in(folder_of(path), {config_dirs});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(screen_shows(colour));
    EXPECT_TRUE(screen_shows(row.fitted ? background : colour, 512, 40));
    EXPECT_EQ(stored("Wallpaper", profile), path);
    EXPECT_EQ(stored("WallpaperMode", profile),
              pcmanfm_qt_major() >= 2 && row.mode_after_2 != nullptr
                  ? row.mode_after_2
                  : row.mode_after);
  }
  stop_pcmanfm_qt();
}

TEST(LxqtRefusal, NoDesktopToSetIsAStatus2WithTheReason) {
  // A service file for the name: a call that could start it leaves a mark.
  const std::string mark = make_test_dir("marks") + "/started";
  const std::string services =
      std::string(getenv("XDG_DATA_HOME")) + "/dbus-1/services";
  std::filesystem::create_directories(services);
  write_bytes(
      services + "/org.pcmanfm.PCManFM.service",
      "[D-BUS Service]\nName=org.pcmanfm.PCManFM\nExec=/usr/bin/touch \"" +
          mark + "\"\n");
  struct refusal_case {
    const char* what;
    std::vector<std::string> args;  // pcmanfm-qt's, none: not running
    std::vector<std::string> env;
    std::string err;
  };
  // The desktop was never asked: no line says it refused.
  const refusal_case cases[] = {
      {"pcmanfm-qt not running",
       {},
       {},
       "folderwall: pcmanfm-qt, which draws LXQt's desktop, is not running; "
       "the wallpaper was not changed\n"},
      {"a file manager only",
       {"--daemon-mode", "--profile=lxqt"},
       {},
       "folderwall: pcmanfm-qt runs as a file manager only and is not drawing "
       "the desktop; the wallpaper was not changed\n"},
      {"Lubuntu, with a file manager only",
       {"--daemon-mode", "--profile=lxqt"},
       {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION=Lubuntu"},
       "folderwall: neither LXQt's pcmanfm-qt nor LXDE's pcmanfm is drawing "
       "the desktop; the wallpaper was not changed\n"},
      {"Lubuntu, with nothing running",
       {},
       {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION=Lubuntu"},
       "folderwall: neither LXQt's pcmanfm-qt nor LXDE's pcmanfm is drawing "
       "the desktop; the wallpaper was not changed\n"},
  };
  const std::string path =
      folder_with_picture("refused", "picture.png", 0xE0C0A0);
  for (const refusal_case& row : cases) {
    SCOPED_TRACE(row.what);
    run_pcmanfm_qt(row.args);
    const std::optional<uint32_t> shown = root_pixel(512, 384);
    const program_result run = run_in(folder_of(path), row.env);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(desktop_manager_state(), row.args.empty() ? "absent" : "false");
    EXPECT_EQ(hex(root_pixel(512, 384)), hex(shown));
  }
  usleep(300 * 1000);
  EXPECT_FALSE(std::filesystem::exists(mark)) << "something was started";
  std::filesystem::remove(services + "/org.pcmanfm.PCManFM.service");
  stop_pcmanfm_qt();
}

// The settings read back are the ones the running pcmanfm-qt saves, in its
// own config folder (its environment), which need not be this program's;
// and a path it did not save is a refusal, whatever the screen shows.
TEST(LxqtSettings, ReadsBackWhatTheRunningPcmanfmQtSaved) {
  struct settings_case {
    const char* what;
    bool read_only;  // its config folder cannot be written to
    int status;
    bool saved;
  };
  const settings_case cases[] = {
      {"its XDG_CONFIG_HOME is not folderwall's", false, 0, true},
      {"it cannot save: it keeps another path", true, 2, false},
  };
  uint32_t colour = 0x284C70;
  for (const settings_case& row : cases) {
    SCOPED_TRACE(row.what);
    colour += 0x0C0804;
    const std::string home = make_test_dir(std::string("home ") + row.what);
    const std::string profile_dir = home + "/.config/pcmanfm-qt/lxqt";
    const std::string its_settings = profile_dir + "/settings.conf";
    std::filesystem::create_directories(profile_dir);
    write_bytes(its_settings,
                "[Desktop]\nWallpaper=/before.png\nWallpaperMode=stretch\n");
    // What folderwall's own folder holds: another, older path.
    write_bytes(settings_path(),
                "[Desktop]\nWallpaper=/stale.png\nWallpaperMode=stretch\n");
    std::vector<std::string> prefix;
    if (row.read_only) {
      prefix = {"unshare",
                "--mount",
                "--propagation",
                "private",
                "sh",
                "-c",
                "mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"",
                profile_dir};
    }
    run_wrapped_desktop(
        prefix, {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config"});
    const std::string path = folder_with_picture(
        std::string("settings ") + row.what, "picture é.png", colour);
    const program_result run = run_in(folder_of(path));
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.saved ? std::string()
                                 : std::string(refused) +
                                       "pcmanfm-qt kept another wallpaper: " +
                                       its_settings + " holds /before.png\n");
    EXPECT_TRUE(screen_shows(colour)) << "pcmanfm-qt drew it either way";
    EXPECT_EQ(stored_in(its_settings, "Wallpaper"),
              row.saved ? path : "/before.png");
    EXPECT_EQ(stored("Wallpaper"), "/stale.png") << "folderwall's own folder";
  }
  run_lxqt_desktop();
}

TEST(LxqtLubuntu, SetsLxqtWhenOnlyDesktopSessionNamesLubuntu) {
  run_lxqt_desktop();
  const std::string path =
      folder_with_picture("lubuntu", "new\nline.png", 0x3C5A78);
  const program_result run = run_in(
      folder_of(path), {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION=Lubuntu"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "") << "LXQt takes a newline, LXDE would not";
  EXPECT_TRUE(screen_shows(0x3C5A78));
  EXPECT_EQ(stored("Wallpaper"), path);

  // With LXDE's pcmanfm drawing a desktop too, LXQt is still the one set:
  // asked first, it takes the newline LXDE would skip.
  const std::string lxde_settings =
      config_home() + "/pcmanfm/LXDE/desktop-items-0.conf";
  const pid_t pcmanfm = start_daemon(
      {"pcmanfm", "--desktop", "--profile", "LXDE"}, {"NO_AT_BRIDGE=1"},
      std::string(getenv("TMPDIR")) + "/pcmanfm.log");
  EXPECT_TRUE(wait_for(
      [] {
        return run_command({"xwininfo", "-root", "-tree"})
                   .out.find("(\"pcmanfm\" \"Pcmanfm\")") != std::string::npos;
      },
      std::chrono::seconds(10)))
      << "pcmanfm drew no desktop";
  const std::string both =
      folder_with_picture("lubuntu both", "new\nline.png", 0x5A783C);
  const program_result with_both = run_in(
      folder_of(both), {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION=Lubuntu"});
  EXPECT_EQ(with_both.status, 0);
  EXPECT_EQ(with_both.err, "");
  EXPECT_EQ(stored("Wallpaper"), both);
  // pcmanfm writes its own file at start: it must not name the picture.
  std::ifstream lxde_file(lxde_settings, std::ios::binary);
  const std::string lxde_text((std::istreambuf_iterator<char>(lxde_file)),
                              std::istreambuf_iterator<char>());
  EXPECT_EQ(lxde_text.find("lubuntu both"), std::string::npos)
      << "LXDE was set: " << lxde_text;
  end_process(pcmanfm);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* script_pid = getenv("FOLDERWALL_DESKTOP_PID");
  if (script_pid == nullptr || getenv("DISPLAY") == nullptr) {
    fprintf(stderr, "run this under tests/linux/desktops/lxqt.sh\n");
    return 2;
  }
  // The script's pcmanfm-qt, stopped like any other when a test needs to.
  pcmanfm_qt_pid = atoi(script_pid);
  // Must equal the arguments in run_lxqt_desktop, or the first test would needlessly replace the
  // script's process.
  pcmanfm_qt_args = {"--desktop", "--profile=lxqt"};
  const int status = RUN_ALL_TESTS();
  // By now this may be a process a test started, not the script's; whichever is recorded is ended
  // here.
  end_process(pcmanfm_qt_pid);
  pcmanfm_qt_pid = 0;
  remove_tree(std::filesystem::path(make_test_dir("")).parent_path());
  return status;
}
