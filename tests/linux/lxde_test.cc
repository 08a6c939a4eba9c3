// The real program against a real pcmanfm 1.3.2 drawing the desktop under
// Xvfb and openbox, in the private session desktops/lxde.sh starts. Tests
// that need pcmanfm otherwise (another mode, a file manager only, none at
// all) stop it and start their own.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "linux/report.h"
#include "lx_desktop_support.h"
#include "picture_support.h"

namespace {

constexpr char refused[] = "folderwall: LXDE refused the wallpaper: ";
constexpr char none_set[] =
    "folderwall: no picture in this folder could be set; the wallpaper was "
    "not changed\n";
constexpr uint32_t background = 0x000000;

// The pcmanfm now running, its arguments after the program name and env(1)'s
// arguments it was started under.
pid_t pcmanfm_pid = 0;
std::vector<std::string> pcmanfm_args;
std::vector<std::string> pcmanfm_env;

// Monitor 0's settings of a profile in a config folder (the session's
// XDG_CONFIG_HOME unless told).
std::string settings_path(const std::string& config_home = "",
                          const std::string& profile = "LXDE") {
  return (config_home.empty() ? std::string(getenv("XDG_CONFIG_HOME"))
                              : config_home) +
         "/pcmanfm/" + profile + "/desktop-items-0.conf";
}

// A value of group [*] of monitor 0's settings, as pcmanfm reads it back.
std::string stored(const char* key, const std::string& settings = "") {
  GKeyFile* file = g_key_file_new();
  std::string value = "(no " + std::string(key) + ")";
  const std::string path = settings.empty() ? settings_path() : settings;
  if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
    if (gchar* text = g_key_file_get_string(file, "*", key, nullptr)) {
      value = text;
      g_free(text);
    }
  }
  g_key_file_free(file);
  return value;
}

bool has_desktop_window() {
  const program_result tree = run_command({"xwininfo", "-root", "-tree"});
  return tree.out.find("(\"pcmanfm\" \"Pcmanfm\")  1024x768+0+0") !=
         std::string::npos;
}

std::string display_name() { return getenv("DISPLAY"); }

void stop_pcmanfm() {
  end_process(pcmanfm_pid);
  pcmanfm_pid = 0;
  pcmanfm_args.clear();
  pcmanfm_env.clear();
  EXPECT_TRUE(
      wait_for([] { return !has_desktop_window(); }, std::chrono::seconds(10)));
}

// Runs pcmanfm with args (none: not at all) under env(1) with env_args
// ("NAME=value", "-u NAME", "-C FOLDER") unless it
// already runs so, and waits for its desktop window, or for the
// file-manager window it opens.
void run_pcmanfm(const std::vector<std::string>& args,
                 const std::vector<std::string>& env_args = {}) {
  if (args == pcmanfm_args && env_args == pcmanfm_env &&
      (pcmanfm_pid > 0) == !args.empty()) {
    return;
  }
  if (pcmanfm_pid > 0) stop_pcmanfm();
  if (args.empty()) return;
  // Through env(1), which execs pcmanfm in its place.
  std::vector<std::string> argv{"env"};
  argv.insert(argv.end(), env_args.begin(), env_args.end());
  argv.push_back("pcmanfm");
  argv.insert(argv.end(), args.begin(), args.end());
  const std::set<std::string> before = window_ids();
  pcmanfm_pid =
      start_daemon(argv, {}, std::string(getenv("TMPDIR")) + "/pcmanfm.log");
  pcmanfm_args = args;
  pcmanfm_env = env_args;
  const bool desktop =
      std::find(args.begin(), args.end(), "--desktop") != args.end();
  EXPECT_TRUE(wait_for(
      [&] {
        return desktop ? has_desktop_window()
                       : window_ids().size() > before.size();
      },
      std::chrono::seconds(10)))
      << "pcmanfm did not show its window";
  // The socket comes up with the first window; let the window settle.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void run_lxde_desktop() { run_pcmanfm({"--desktop", "--profile", "LXDE"}); }

bool pcmanfm_alive() { return pcmanfm_pid > 0 && kill(pcmanfm_pid, 0) == 0; }

// After a run that must not reach pcmanfm's desktop: no window or dialog
// beside those in before (new ones only: the last row's file manager may
// still be closing its), the screen as it was, and a pcmanfm that ran still
// alive.
void expect_nothing_opened(const std::set<std::string>& before,
                           const std::optional<uint32_t>& shown,
                           bool pcmanfm_ran) {
  // A window or dialog would come within a moment.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::vector<std::string> opened;
  for (const std::string& id : window_ids()) {
    if (before.count(id) == 0) opened.push_back(id);
  }
  EXPECT_TRUE(opened.empty()) << "a window was opened: " << opened.front();
  EXPECT_EQ(hex(root_pixel(512, 384)), hex(shown));
  if (pcmanfm_ran) {
    EXPECT_TRUE(pcmanfm_alive());
  }
}

program_result run_in(const std::string& folder,
                      std::vector<std::string> env = {}) {
  env.insert(env.begin(), "XDG_CURRENT_DESKTOP=LXDE");
  return run_program({folder, env});
}

std::string folder_of(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

TEST(LxdeDesktop, ShowsTheLastPictureAndStoresItsPath) {
  run_lxde_desktop();
  const std::string dir = make_test_dir("three pictures");
  const uint32_t colours[] = {0x602040, 0x803060, 0xA04080};
  for (int i = 0; i < 3; ++i) {
    make_picture(dir + "/picture " + std::to_string(i) + ".png", colours[i]);
  }
  const std::string last = windows_listing(dir).back();
  const program_result run = run_in(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(screen_shows(colours[last[8] - '0']));
  EXPECT_EQ(stored("wallpaper"), dir + "/" + last);
}

// Every name goes through the socket escaped; pcmanfm stores it raw, so a
// newline or a backslash is not sent at all.
TEST(LxdeDesktop, HostileNamesAreShownOrSkipped) {
  run_lxde_desktop();
  struct name_case {
    std::string name;
    const char* skipped_because;  // nullptr: shown
  };
  const name_case cases[] = {
      {"double \"quotes\".png", nullptr},
      {"single 'quote'.png", nullptr},
      {"tab\there.png", nullptr},
      {"100% done.png", nullptr},
      {"#hash.png", nullptr},
      {"  spaces  around  .png", nullptr},
      {"中文名字.png", nullptr},
      {"emoji 😀.png", nullptr},
      {"$HOME and $(id).png", nullptr},
      {"semi;colon=equals,comma.png", nullptr},
      {"escape \x1b[31m and DEL \x7f.png", nullptr},
      {"new\nline.png", "a newline"},
      {"back\\slash.png", "a backslash"},
  };
  uint32_t colour = 0x201008;
  for (const name_case& row : cases) {
    SCOPED_TRACE(row.name);
    colour += 0x060808;
    const std::string path = folder_with_picture(
        "hostile " + std::to_string(colour), row.name, colour);
    const std::string before = stored("wallpaper");
    const std::optional<uint32_t> shown = root_pixel(512, 384);
    const program_result run = run_in(folder_of(path));
    if (row.skipped_because == nullptr) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(screen_shows(colour));
      EXPECT_EQ(stored("wallpaper"), path);
    } else {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "folderwall: skipped " + printable(row.name) +
                             ": pcmanfm cannot store a path with " +
                             row.skipped_because + " in it\n" + none_set);
      EXPECT_EQ(stored("wallpaper"), before);
      EXPECT_EQ(hex(root_pixel(512, 384)), hex(shown));
    }
    ASSERT_TRUE(pcmanfm_alive()) << "pcmanfm ended";
  }
}

TEST(LxdeDesktop, ATextPngLastGivesWayToThePictureBefore) {
  run_lxde_desktop();
  const std::string dir = make_test_dir("text last");
  make_picture(dir + "/one.png", 0x1E5A3C);
  make_picture(dir + "/two.png", 0x1E5A3C);
  const std::string good = make_last_entry_text(dir);
  const std::string text = windows_listing(dir).back();
  const program_result run = run_in(dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "folderwall: skipped " + text +
                         ": not a picture that can be shown\n");
  EXPECT_TRUE(screen_shows(0x1E5A3C));
  EXPECT_EQ(stored("wallpaper"), good);
}

// No mode is sent, so the user's stays: a wide picture fitted or centred
// leaves the background above it.
TEST(LxdeMode, KeepsTheUsersMode) {
  struct mode_case {
    const char* what;
    std::string settings;  // desktop-items-0.conf before pcmanfm starts
    const char* key;       // where the picture is stored, nullptr: nowhere
  };
  const mode_case cases[] = {
      {"fit", "[*]\nwallpaper_mode=fit\nwallpaper=/gone.png\n", "wallpaper"},
      {"center, a picture per workspace",
       "[*]\nwallpaper_mode=center\nwallpaper_common=0\nwallpaper0=/gone.png\n",
       nullptr},
  };
  uint32_t colour = 0x40A020;
  for (const mode_case& row : cases) {
    SCOPED_TRACE(row.what);
    colour += 0x100000;
    stop_pcmanfm();
    std::filesystem::create_directories(folder_of(settings_path()));
    write_bytes(settings_path(), row.settings);
    run_lxde_desktop();
    const std::string mode = stored("wallpaper_mode");
    const std::string path = folder_with_picture(
        "mode " + std::to_string(colour), "wide.png", colour, 64, 16);
    const program_result run = run_in(folder_of(path));
    EXPECT_TRUE(screen_shows(colour));
    EXPECT_TRUE(screen_shows(background, 512, 40));
    if (row.key != nullptr) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(stored(row.key), path);
    } else {
      // pcmanfm 1.3.2 shows it and saves every workspace's key but this
      // one's: a change gone at the next login is not reported as made.
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, std::string(refused) +
                             "pcmanfm shows the picture but did not store it "
                             "in " +
                             settings_path() +
                             ": with a picture per workspace "
                             "(wallpaper_common=0) it does not keep the "
                             "current workspace's\n");
    }
    EXPECT_EQ(stored("wallpaper_mode"), mode);
  }
  stop_pcmanfm();
  std::filesystem::remove(settings_path());
}

// A pcmanfm that is not drawing the desktop is never connected to: it would
// pop up a modal dialog, and an empty connection opens a window.
TEST(LxdeRefusal, NoDesktopWindowIsAStatus2AndNoNewWindow) {
  // pcmanfm was never asked: no line says it refused.
  const std::string not_drawn =
      "folderwall: pcmanfm is not drawing the desktop on the X display " +
      display_name() +
      ": it has no desktop window there; the wallpaper was not changed\n";
  const std::string neither =
      "folderwall: neither LXQt's pcmanfm-qt nor LXDE's pcmanfm is drawing "
      "the desktop; the wallpaper was not changed\n";
  const std::vector<std::string> lubuntu = {"XDG_CURRENT_DESKTOP",
                                            "DESKTOP_SESSION=Lubuntu"};
  struct refusal_case {
    const char* what;
    std::vector<std::string> args;  // pcmanfm's, none: not running
    std::vector<std::string> env;
    std::string err;
  };
  const refusal_case cases[] = {
      {"pcmanfm not running", {}, {}, not_drawn},
      {"a file-manager window", {"--profile", "LXDE"}, {}, not_drawn},
      {"Lubuntu, a file-manager window",
       {"--profile", "LXDE"},
       lubuntu,
       neither},
      {"Lubuntu, nothing running", {}, lubuntu, neither},
      {"no DISPLAY",
       {},
       {"DISPLAY"},
       "folderwall: DISPLAY is not set; the wallpaper was not changed\n"},
  };
  const std::string path =
      folder_with_picture("refused", "picture.png", 0xA0C0E0);
  for (const refusal_case& row : cases) {
    SCOPED_TRACE(row.what);
    run_pcmanfm(row.args);
    const std::set<std::string> windows = window_ids();
    const std::optional<uint32_t> shown = root_pixel(512, 384);
    const auto start = std::chrono::steady_clock::now();
    const program_result run = run_in(folder_of(path), row.env);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(5));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
    expect_nothing_opened(windows, shown, !row.args.empty());
  }
  stop_pcmanfm();
}

// A desktop window whose socket is gone (moved away here): pcmanfm was never
// asked, so the line does not say it refused.
TEST(LxdeRefusal, ASocketThatIsGoneIsSaidAsItIs) {
  run_lxde_desktop();
  const std::string display = display_name();
  const size_t colon = display.rfind(':');
  const std::string socket = std::string(g_get_user_runtime_dir()) +
                             "/pcmanfm-socket-" + display.substr(0, colon) +
                             "-" + std::to_string(atoi(&display[colon + 1]));
  const std::string away = socket + ".away";
  ASSERT_EQ(rename(socket.c_str(), away.c_str()), 0) << socket;
  const std::string before = stored("wallpaper");
  const std::string path =
      folder_with_picture("socket gone", "picture.png", 0x5A3C78);
  const program_result run = run_in(folder_of(path));
  EXPECT_EQ(rename(away.c_str(), socket.c_str()), 0);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "folderwall: cannot reach pcmanfm at " + socket +
                         ": No such file or directory; the wallpaper was not "
                         "changed\n");
  EXPECT_EQ(stored("wallpaper"), before);
  EXPECT_TRUE(pcmanfm_alive());
}

// pcmanfm keeps its settings where its own environment says, which need not
// be where folderwall's says: the change is read back from pcmanfm's folder.
TEST(LxdeConfigFolder, ReadsTheSettingsFromPcmanfmsOwnFolder) {
  struct folder_case {
    const char* what;
    std::vector<std::string> pcmanfm_env;  // env(1)'s arguments
    std::string pcmanfm_config;            // where pcmanfm keeps its settings
    std::vector<std::string> run_env;      // folderwall's changes
  };
  const std::string own = make_test_dir("pcmanfm's config");
  const std::string home = make_test_dir("pcmanfm's home");
  const std::string other = make_test_dir("folderwall's config");
  const folder_case cases[] = {
      {"pcmanfm's XDG_CONFIG_HOME", {"XDG_CONFIG_HOME=" + own}, own, {}},
      {"pcmanfm's HOME, no XDG_CONFIG_HOME",
       {"-u", "XDG_CONFIG_HOME", "HOME=" + home},
       home + "/.config",
       {}},
      {"pcmanfm's HOME, folderwall's own XDG_CONFIG_HOME elsewhere",
       {"-u", "XDG_CONFIG_HOME", "HOME=" + home},
       home + "/.config",
       {"XDG_CONFIG_HOME=" + other}},
      // GLib takes a relative one from the working folder.
      {"a relative XDG_CONFIG_HOME",
       {"-C", home, "XDG_CONFIG_HOME=relative config"},
       home + "/relative config",
       {}},
  };
  uint32_t colour = 0x306090;
  for (const folder_case& row : cases) {
    SCOPED_TRACE(row.what);
    colour += 0x080808;
    run_pcmanfm({"--desktop", "--profile", "LXDE"}, row.pcmanfm_env);
    const std::string path = folder_with_picture(
        "config folder " + std::to_string(colour), "picture.png", colour);
    const std::string session_before = stored("wallpaper");
    const auto start = std::chrono::steady_clock::now();
    const program_result run = run_in(folder_of(path), row.run_env);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(3));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(screen_shows(colour));
    EXPECT_EQ(stored("wallpaper", settings_path(row.pcmanfm_config)), path);
    EXPECT_EQ(stored("wallpaper"), session_before);
  }
  EXPECT_EQ(stored("wallpaper", settings_path(other)), "(no wallpaper)");
  run_lxde_desktop();
}

// pcmanfm's socket for display number (as pcmanfm names it, host empty).
std::string socket_for(int number) {
  return std::string(g_get_user_runtime_dir()) + "/pcmanfm-socket--" +
         std::to_string(number);
}

int display_number() {
  const std::string display = display_name();
  return atoi(&display[display.rfind(':') + 1]);
}

// Raspberry Pi OS's session, with Debian's pcmanfm and its profile LXDE-pi
// under Xvfb standing in for its own on labwc: on Wayland, where that
// pcmanfm has no X window, its desktop is told by the pcmanfm listening on
// the socket, never by connecting to a file manager.
TEST(LxdeRaspberryPi, OnWaylandThePcmanfmOnTheSocketDecides) {
  const std::vector<std::string> labwc = {"XDG_CURRENT_DESKTOP=labwc:wlroots",
                                          "DESKTOP_SESSION=LXDE-pi-labwc",
                                          "WAYLAND_DISPLAY=wayland-unreached"};
  // With a desktop of the session's name that leads back to pcmanfm alone.
  const std::vector<std::string> lxde_pi = {
      "XDG_CURRENT_DESKTOP=LXDE", "DESKTOP_SESSION=LXDE-pi",
      "WAYLAND_DISPLAY=wayland-unreached"};
  const std::string socket = socket_for(display_number());
  struct pi_case {
    const char* what;
    std::vector<std::string> pcmanfm_env;   // env(1)'s arguments
    std::vector<std::string> pcmanfm_args;  // none: not running
    std::vector<std::string> run_env;
    std::string err;  // "": set and shown
  };
  const pi_case cases[] = {
      {"its desktop on labwc",
       {},
       {"--desktop", "--profile", "LXDE-pi"},
       labwc,
       ""},
      // No DISPLAY for pcmanfm or folderwall: the socket of display 0.
      {"its desktop on labwc without Xwayland",
       {"-u", "DISPLAY"},
       {"--display", display_name(), "--desktop", "--profile", "LXDE-pi"},
       [&] {
         std::vector<std::string> env = labwc;
         env.push_back("DISPLAY");
         return env;
       }(),
       ""},
      {"a file manager alone on the socket",
       {},
       {"--profile", "LXDE-pi"},
       lxde_pi,
       "folderwall: pcmanfm is not drawing the desktop: the pcmanfm at " +
           socket +
           " (process PID) runs as a file manager only; the "
           "wallpaper was not changed\n"},
      {"no pcmanfm",
       {},
       {},
       lxde_pi,
       "folderwall: pcmanfm is not drawing the desktop: nothing listens at " +
           socket + "; the wallpaper was not changed\n"},
  };
  uint32_t colour = 0x2A6A4A;
  for (const pi_case& row : cases) {
    SCOPED_TRACE(row.what);
    colour += 0x0A0A0A;
    run_pcmanfm(row.pcmanfm_args, row.pcmanfm_env);
    const std::string settings = settings_path("", "LXDE-pi");
    const std::string before = stored("wallpaper", settings);
    const std::set<std::string> windows = window_ids();
    const std::optional<uint32_t> shown = root_pixel(512, 384);
    const std::string path = folder_with_picture(
        "raspberry " + std::to_string(colour), "picture.png", colour);
    const program_result run = run_in(folder_of(path), row.run_env);
    EXPECT_EQ(run.out, "");
    if (row.err.empty()) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(screen_shows(colour));
      EXPECT_EQ(stored("wallpaper", settings), path);
      continue;
    }
    std::string err = row.err;
    const size_t pid = err.find("PID");
    if (pid != std::string::npos) {
      err.replace(pid, 3, std::to_string(pcmanfm_pid));
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(stored("wallpaper", settings), before);
    expect_nothing_opened(windows, shown, !row.pcmanfm_args.empty());
  }
  run_lxde_desktop();
}

// Raspberry Pi OS's own pcmanfm keeps a picture per monitor in a file named
// after its connector, which Debian's never writes: a stand-in that stores
// it so, in what folderwall reads back, on the same socket.
TEST(LxdeRaspberryPi, OnWaylandAConnectorsSettingsAreReadBack) {
  run_pcmanfm({});
  const std::string stand_in = make_test_dir("stand-in") + "/pcmanfm";
  std::filesystem::copy_file(
      std::string(FOLDERWALL_TEST_DATA) + "/pcmanfm-pi-stand-in.py", stand_in);
  std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);
  const pid_t pid =
      start_daemon({stand_in, "--desktop", "--profile", "LXDE-pi"},
                   {"FOLDERWALL_CONNECTOR=HEADLESS-1"},
                   std::string(getenv("TMPDIR")) + "/stand-in.log");
  const std::string socket = socket_for(display_number());
  EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(socket); },
                       std::chrono::seconds(10)));
  const std::string connector_settings =
      folder_of(settings_path("", "LXDE-pi")) +
      "/desktop-items-HEADLESS-1.conf";
  const std::string monitor_0 =
      stored("wallpaper", settings_path("", "LXDE-pi"));
  const std::string path =
      folder_with_picture("stand-in picture", "picture.png", 0x3C5A78);
  const program_result run =
      run_in(folder_of(path), {"XDG_CURRENT_DESKTOP=labwc:wlroots",
                               "DESKTOP_SESSION=LXDE-pi-labwc",
                               "WAYLAND_DISPLAY=wayland-unreached"});
  end_process(pid);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(stored("wallpaper", connector_settings), path);
  EXPECT_EQ(stored("wallpaper", settings_path("", "LXDE-pi")), monitor_0);
  run_lxde_desktop();
}

TEST(LxdeLubuntu, SetsLxdeWhenOnlyDesktopSessionNamesLubuntu) {
  run_lxde_desktop();
  const std::vector<std::string> lubuntu = {"XDG_CURRENT_DESKTOP",
                                            "DESKTOP_SESSION=Lubuntu"};
  const std::string path =
      folder_with_picture("lubuntu", "picture.png", 0x785A3C);
  const program_result run = run_in(folder_of(path), lubuntu);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(screen_shows(0x785A3C));
  EXPECT_EQ(stored("wallpaper"), path);

  // LXDE's limits come with it: a newline is skipped.
  const std::string newline =
      folder_with_picture("lubuntu newline", "new\nline.png", 0x3C785A);
  const program_result skipped = run_in(folder_of(newline), lubuntu);
  EXPECT_EQ(skipped.status, 2);
  EXPECT_EQ(skipped.err,
            "folderwall: skipped new\\x0Aline.png: pcmanfm cannot store a path "
            "with a newline in it\n" +
                std::string(none_set));
  EXPECT_EQ(stored("wallpaper"), path);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* script_pid = getenv("FOLDERWALL_DESKTOP_PID");
  if (script_pid == nullptr || getenv("DISPLAY") == nullptr) {
    fprintf(stderr, "run this under tests/linux/desktops/lxde.sh\n");
    return 2;
  }
  // The script's pcmanfm, stopped like any other when a test needs to.
  pcmanfm_pid = atoi(script_pid);
  pcmanfm_args = {"--desktop", "--profile", "LXDE"};
  const int status = RUN_ALL_TESTS();
  end_process(pcmanfm_pid);
  pcmanfm_pid = 0;
  remove_tree(std::filesystem::path(make_test_dir("")).parent_path());
  return status;
}
