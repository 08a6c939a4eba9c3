// The real program against real xfconfd, xfwm4 and xfdesktop under Xvfb,
// started once for the binary by desktops/xfce.sh. Cases that need a fresh
// profile get a bus and an xfconfd of their own.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "common/test_support.h"
#include "desktop_test_support.h"
#include "encoded_picture.h"
#include "linux/support/glib_ptr.h"
#include "picture_support.h"
#include "x_cut_proxy.h"

// Last: Xlib defines macros (None, Bool) that gtest's headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Xvfb's one XRandR output.
constexpr char xvfb_output[] = "screen";
constexpr char channel[] = "xfce4-desktop";
constexpr char refused[] = "folderwall: XFCE refused the wallpaper: ";
constexpr auto settle_time = std::chrono::seconds(10);

// From desktops/xfce.sh: the display, xfwm4's workspaces, and xfdesktop,
// which the fresh-profile case replaces with one of its own (a child of
// this process) for a while.
std::string display_name;
int workspaces = 0;
pid_t xfdesktop_pid = 0;

using connection_ptr = gobject_ptr<GDBusConnection>;

struct display_closer {
  void operator()(Display* p) const { XCloseDisplay(p); }
};
using display_ptr = std::unique_ptr<Display, display_closer>;

bool has_exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// SIGTERM, then SIGKILL after 2 s; pid is 0 after.
void stop_daemon(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  bool reaped = false;
  for (int i = 0; i < 100 && !(reaped = has_exited(pid)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!reaped) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = 0;
}

connection_ptr connect_bus(const std::string& address = "") {
  GError* error = nullptr;
  GDBusConnection* bus =
      address.empty() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                      : g_dbus_connection_new_for_address_sync(
                            address.c_str(),
                            static_cast<GDBusConnectionFlags>(
                                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                            nullptr, nullptr, &error);
  if (bus == nullptr) {
    ADD_FAILURE() << "no bus " << address << ": " << error->message;
    g_error_free(error);
  }
  return connection_ptr(bus);
}

// One xfconf call; nullptr when it fails, with the D-Bus error name in
// error_name.
variant_ptr call_xfconf(GDBusConnection* bus, const char* method,
                        GVariant* args, std::string* error_name = nullptr) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", method,
      args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    gchar* name = g_dbus_error_get_remote_error(error);
    if (error_name != nullptr) *error_name = name ? name : error->message;
    g_free(name);
    g_error_free(error);
  }
  return variant_ptr(reply);
}

// Every property under /backdrop as GVariant text ('/a.png', 5, ...), or
// nothing when xfconfd has none.
std::map<std::string, std::string> backdrop(GDBusConnection* bus) {
  std::map<std::string, std::string> found;
  std::string error;
  variant_ptr reply =
      call_xfconf(bus, "GetAllProperties",
                  g_variant_new("(ss)", channel, "/backdrop"), &error);
  if (!reply) {
    EXPECT_EQ(error, "org.xfce.Xfconf.Error.PropertyNotFound");
    return found;
  }
  GVariantIter* properties = nullptr;
  g_variant_get(reply.get(), "(a{sv})", &properties);
  const gchar* name = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(properties, "{&sv}", &name, &value)) {
    gchar* text = g_variant_print(value, FALSE);
    found[name] = text;
    g_free(text);
    g_variant_unref(value);
  }
  g_variant_iter_free(properties);
  return found;
}

bool is_last_image(const std::string& name) {
  const std::string end = "/last-image";
  return name.size() > end.size() &&
         name.compare(name.size() - end.size(), end.size(), end) == 0;
}

std::map<std::string, std::string> last_images(GDBusConnection* bus) {
  std::map<std::string, std::string> found;
  for (const auto& [name, value] : backdrop(bus)) {
    if (is_last_image(name)) found[name] = value;
  }
  return found;
}

std::string variant_text(const std::string& path) {
  variant_ptr value(g_variant_ref_sink(g_variant_new_string(path.c_str())));
  gchar* text = g_variant_print(value.get(), FALSE);
  std::string result = text;
  g_free(text);
  return result;
}

void set_property(GDBusConnection* bus, const std::string& name,
                  GVariant* value) {
  std::string error;
  if (!call_xfconf(bus, "SetProperty",
                   g_variant_new("(ssv)", channel, name.c_str(), value),
                   &error)) {
    ADD_FAILURE() << "cannot set " << name << ": " << error;
  }
}

std::string workspace_property(int workspace, const char* key,
                               const char* output = xvfb_output) {
  return std::string("/backdrop/screen0/monitor") + output + "/workspace" +
         std::to_string(workspace) + "/" + key;
}

// xfconfd is started by the bus, not by us: ask the bus for its process and
// end it, so that it writes its files now rather than after the private
// HOME is gone. It detaches from the bus daemon, so init reaps it: a zombie
// has finished.
void stop_xfconfd(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus", "GetConnectionUnixProcessID",
      g_variant_new("(s)", "org.xfce.Xfconf"), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) return;  // never started
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  end_process(static_cast<pid_t>(pid));
}

::testing::AssertionResult shows_colour(uint32_t rgb) {
  std::optional<uint32_t> seen;
  if (wait_for([&] { return (seen = root_centre()) == rgb; }, settle_time)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "screen centre is " << hex(seen) << ", not " << hex(rgb);
}

bool root_has_property(const char* atom_name) {
  display_ptr display(XOpenDisplay(display_name.c_str()));
  if (!display) return false;
  const Atom atom = XInternAtom(display.get(), atom_name, False);
  int count = 0;
  Atom* atoms =
      XListProperties(display.get(), DefaultRootWindow(display.get()), &count);
  const bool found = std::find(atoms, atoms + count, atom) != atoms + count;
  if (atoms != nullptr) XFree(atoms);
  return found;
}

// Starts an xfdesktop on the bus at address (the session's when empty) and
// waits for its first redraw: it sets _XROOTPMAP_ID after each.
pid_t start_xfdesktop(const std::string& address = "") {
  if (display_ptr display{XOpenDisplay(display_name.c_str())}) {
    XDeleteProperty(display.get(), DefaultRootWindow(display.get()),
                    XInternAtom(display.get(), "_XROOTPMAP_ID", False));
  }
  std::vector<std::string> env;
  if (!address.empty()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
  const pid_t pid = start_daemon({"xfdesktop", "--sm-client-disable"}, env);
  EXPECT_TRUE(
      wait_for([] { return root_has_property("_XROOTPMAP_ID"); }, settle_time))
      << "xfdesktop did not draw";
  return pid;
}

bool xfdesktop_alive() {
  return xfdesktop_pid > 0 && is_running(xfdesktop_pid);
}

program_result run_in(const std::string& folder,
                      std::vector<std::string> env = {}) {
  env.insert(env.begin(), "XDG_CURRENT_DESKTOP=XFCE");
  return run_program({folder, env});
}

// A folder of pictures, each its own colour (base + n * 0x000101, so each
// folder's colours differ from the others'); returns the picture the program
// must choose (the last in Windows' order) and its colour.
std::string make_pictures(const std::string& name, int count, uint32_t base,
                          uint32_t& chosen_colour) {
  const std::string dir = make_test_dir(name);
  std::map<std::string, uint32_t> colours;
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) {
    const std::string file = "picture " + std::to_string(i) + ".png";
    const uint32_t rgb = base + static_cast<uint32_t>(i) * 0x000101;
    make_picture(dir + "/" + file, rgb);
    colours[file] = rgb;
    names.insert(file);
  }
  const std::string last = last_listed(dir, names);
  chosen_colour = colours[last];
  return dir + "/" + last;
}

std::string folder_of(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

// A fresh folder holding one picture, only.png, of colour rgb.
std::string folder_of_one(const std::string& name, uint32_t rgb) {
  const std::string dir = make_test_dir(name);
  make_picture(dir + "/only.png", rgb);
  return dir;
}

// Sets the root window's _NET_NUMBER_OF_DESKTOPS, as a window manager does.
void set_workspace_count(unsigned long count) {
  display_ptr display(XOpenDisplay(display_name.c_str()));
  ASSERT_TRUE(display);
  XChangeProperty(display.get(), DefaultRootWindow(display.get()),
                  XInternAtom(display.get(), "_NET_NUMBER_OF_DESKTOPS", False),
                  XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&count), 1);
  XSync(display.get(), False);
}

// A bus of our own with its own xfconfd and settings folders.
struct private_bus {
  std::string address;
  pid_t pid = 0;
};

// Ends the bus and its xfconfd, even when an assertion ends the test early.
struct bus_stopper {
  void operator()(private_bus* bus) const {
    if (!bus->address.empty()) {
      if (connection_ptr connection = connect_bus(bus->address)) {
        stop_xfconfd(connection.get());
      }
    }
    stop_daemon(bus->pid);
    delete bus;
  }
};
using bus_ptr = std::unique_ptr<private_bus, bus_stopper>;

// A bus daemon of ours with env changes; with config_file empty, the
// standard session bus.
// With a prefix, the daemon (and the xfconfd it starts) runs under that
// command.
bus_ptr start_bus(const std::vector<std::string>& env,
                  const std::string& config_file = "",
                  const std::vector<std::string>& prefix = {}) {
  bus_ptr bus(new private_bus);
  int address_pipe[2];
  if (pipe(address_pipe) != 0) {
    ADD_FAILURE() << "pipe";
    return bus;
  }
  std::vector<std::string> argv = prefix;
  argv.insert(argv.end(), {"dbus-daemon", "--nofork", "--nopidfile",
                           config_file.empty() ? "--session"
                                               : "--config-file=" + config_file,
                           "--print-address=1"});
  bus->pid = start_daemon(argv, env, "", address_pipe[1]);
  close(address_pipe[1]);
  // The address is one line; the daemon keeps the pipe open after it.
  char c = 0;
  while (read(address_pipe[0], &c, 1) == 1 && c != '\n') bus->address += c;
  close(address_pipe[0]);
  if (bus->address.empty()) ADD_FAILURE() << "dbus-daemon gave no address";
  return bus;
}

// A bus with an xfconfd of its own on a fresh, empty profile.
bus_ptr start_fresh_profile(const std::string& name) {
  return start_bus({"XDG_CONFIG_HOME=" + make_test_dir(name)});
}

// Said when xfdesktop is not there to draw the change.
constexpr char not_drawn[] =
    "folderwall: xfdesktop is not running, so nothing draws the desktop now: "
    "the wallpaper is stored and shows once xfdesktop runs\n";

// A monitor as `xrandr --listmonitors` lists it: its first output's name,
// the one xfdesktop keys its backdrop by, and its centre.
struct listed_monitor {
  std::string output;
  int centre_x = 0;
  int centre_y = 0;
};

std::vector<listed_monitor> listed_monitors() {
  const program_result listing = run_command({"xrandr", "--listmonitors"});
  std::vector<listed_monitor> monitors;
  std::istringstream lines(listing.out);
  std::string line;
  while (std::getline(lines, line)) {
    // " 0: +*DUMMY0 1024/271x768/203+0+0  DUMMY0"
    std::istringstream fields(line);
    std::string index, name, geometry, output;
    fields >> index >> name >> geometry >> output;
    int w = 0, h = 0, x = 0, y = 0;
    if (index.empty() || index.back() != ':' ||
        sscanf(geometry.c_str(), "%d/%*dx%d/%*d+%d+%d", &w, &h, &x, &y) != 4) {
      continue;
    }
    monitors.push_back({output, x + w / 2, y + h / 2});
  }
  EXPECT_FALSE(monitors.empty()) << listing.out << listing.err;
  return monitors;
}

// The .../last-image properties xfdesktop reads: each monitor by its output
// name, each of xfwm4's workspaces.
std::set<std::string> read_properties(
    const std::vector<listed_monitor>& monitors, int count) {
  std::set<std::string> names;
  for (const listed_monitor& monitor : monitors) {
    for (int n = 0; n < count; ++n) {
      names.insert(workspace_property(n, "last-image", monitor.output.c_str()));
    }
  }
  return names;
}

// Debian's desktop-base defaults, as xfconfd finds them in XDG_CONFIG_DIRS.
const std::string desktop_base =
    std::string(FOLDERWALL_TEST_DATA) + "/desktop-base";
// Where Debian's libxfce4util finds them besides, when desktop-base is
// installed: hidden from the rows without them, in a mount namespace of
// the bus's own.
constexpr char installed_desktop_base[] =
    "/usr/share/desktop-base/profiles/xdg-config";

std::vector<std::string> without_installed_desktop_base() {
  if (!std::filesystem::exists(installed_desktop_base)) return {};
  return {"unshare",
          "--mount",
          "--propagation",
          "private",
          "sh",
          "-c",
          "mount -t tmpfs tmpfs \"$0\" && exec \"$@\"",
          installed_desktop_base};
}
// A bus of its own whose xfconfd reads a fresh profile named what, with
// desktop-base's defaults or with none (no_defaults, an empty folder).
bus_ptr start_profile_bus(const std::string& what, bool with_desktop_base,
                          const std::string& no_defaults) {
  return start_bus(
      {"XDG_CONFIG_HOME=" + make_test_dir(what),
       "XDG_CONFIG_DIRS=" + (with_desktop_base ? desktop_base : no_defaults)},
      "",
      with_desktop_base ? std::vector<std::string>{}
                        : without_installed_desktop_base());
}

constexpr char desktop_base_property[] =
    "/backdrop/screen0/monitor0/last-image";

::testing::AssertionResult shows_colour_at(uint32_t rgb, int x, int y) {
  std::optional<uint32_t> seen;
  if (wait_for([&] { return (seen = root_pixel(x, y)) == rgb; }, settle_time)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is "
                                       << hex(seen) << ", not " << hex(rgb);
}

// Whatever a profile already holds (Debian's desktop-base keys monitor0 and
// monitor1; xfdesktop 4.20 stores no keys of its own), the keys set are the
// ones the running xfdesktop reads, and every last-image already there: the
// picture shows on every monitor, now or once xfdesktop starts.
TEST(XfceMonitors, SetsTheKeysXfdesktopReadsOnEveryMonitor) {
  struct profile_case {
    const char* what;
    bool with_desktop_base;
    bool xfdesktop_first;  // else started after the run
    uint32_t colour;
    // With single-workspace-mode on, the one every workspace shows.
    int single_workspace = -1;
  };
  const profile_case cases[] = {
      {"desktop-base's defaults, xfdesktop running", true, true, 0xC03020},
      {"no defaults, xfdesktop running", false, true, 0x20C030},
      {"desktop-base's defaults, xfdesktop started after", true, false,
       0x3020C0},
      {"no defaults, xfdesktop started after", false, false, 0xC0C020},
      {"one workspace for all, beyond the last", false, false, 0x20C0C0, 5},
  };
  const std::vector<listed_monitor> monitors = listed_monitors();
  const std::set<std::string> read = read_properties(monitors, workspaces);
  const std::string no_defaults = make_test_dir("no system defaults");
  // One xfdesktop per display: the session's makes way for one on each
  // row's bus, and a new one takes its place after.
  end_process(xfdesktop_pid);
  for (const profile_case& row : cases) {
    SCOPED_TRACE(row.what);
    bus_ptr fresh =
        start_profile_bus(row.what, row.with_desktop_base, no_defaults);
    ASSERT_FALSE(fresh->address.empty());
    connection_ptr bus = connect_bus(fresh->address);
    ASSERT_TRUE(bus);
    std::set<std::string> expected = read;
    if (row.single_workspace >= 0) {
      set_property(bus.get(), "/backdrop/single-workspace-mode",
                   g_variant_new_boolean(TRUE));
      set_property(bus.get(), "/backdrop/single-workspace-number",
                   g_variant_new_int32(row.single_workspace));
      for (const listed_monitor& monitor : monitors) {
        expected.insert(workspace_property(row.single_workspace, "last-image",
                                           monitor.output.c_str()));
      }
    }
    pid_t own = row.xfdesktop_first ? start_xfdesktop(fresh->address) : 0;
    const std::map<std::string, std::string> before = backdrop(bus.get());
    ASSERT_EQ(before.count(desktop_base_property), row.with_desktop_base)
        << "desktop-base's defaults read or not read";
    const std::string picture =
        folder_of_one(row.what, row.colour) + "/only.png";
    const program_result run = run_in(
        folder_of(picture), {"DBUS_SESSION_BUS_ADDRESS=" + fresh->address});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.xfdesktop_first ? "" : not_drawn);

    // Exactly those last-image keys hold the picture; the rest is as it was.
    for (const auto& [name, value] : before) {
      if (is_last_image(name)) expected.insert(name);
    }
    const std::map<std::string, std::string> after = backdrop(bus.get());
    std::set<std::string> set_now;
    for (const auto& [name, value] : after) {
      if (!is_last_image(name)) continue;
      set_now.insert(name);
      EXPECT_EQ(value, variant_text(picture)) << name;
    }
    EXPECT_EQ(set_now, expected);
    for (const auto& [name, value] : before) {
      if (!is_last_image(name)) {
        EXPECT_EQ(after.at(name), value) << name;
      }
    }

    if (own == 0) own = start_xfdesktop(fresh->address);
    for (const listed_monitor& monitor : monitors) {
      EXPECT_TRUE(
          shows_colour_at(row.colour, monitor.centre_x, monitor.centre_y))
          << monitor.output;
    }
    end_process(own);
  }
  xfdesktop_pid = start_xfdesktop();
}

// XFCE on Wayland, run with no X display to list the monitors (labwc
// without Xwayland): every .../last-image already stored is set, the
// monitors they name are said, and a profile that names none is a status 2.
// The session's xfdesktop, under Xvfb, shows that a key set so is read.
TEST(XfceWayland, SetsTheStoredKeysAndSaysTheMonitorsKnown) {
  struct wayland_case {
    const char* what;
    bool with_desktop_base;
    std::vector<std::string> stored;  // last-image properties set beforehand
    int single_workspace;             // -1: single-workspace-mode off
    bool xfdesktop_runs;
    std::string err;  // "": the picture is set
  };
  const std::string known =
      "folderwall: without DISPLAY, xfdesktop's monitors are known only by "
      "the pictures XFCE has stored for them (screen): a monitor with none "
      "stored yet keeps its wallpaper\n";
  const std::string none_known =
      "folderwall: without DISPLAY, xfdesktop's monitors are known only by "
      "the pictures XFCE has stored for them, and none is stored yet: set a "
      "wallpaper once in XFCE's desktop settings; the wallpaper was not "
      "changed\n";
  const wayland_case cases[] = {
      {"an output's keys beside desktop-base's, xfdesktop drawing",
       true,
       {workspace_property(0, "last-image"),
        workspace_property(1, "last-image")},
       -1,
       true,
       known},
      {"one workspace for all, beyond the stored one",
       false,
       {workspace_property(0, "last-image")},
       4,
       false,
       known + not_drawn},
      {"desktop-base's defaults only", true, {}, -1, false, none_known},
      {"nothing stored", false, {}, -1, false, none_known},
  };
  const std::string no_defaults = make_test_dir("wayland no defaults");
  end_process(xfdesktop_pid);
  uint32_t colour = 0x5A2070;
  for (const wayland_case& row : cases) {
    SCOPED_TRACE(row.what);
    colour += 0x0A0A00;
    bus_ptr fresh =
        start_profile_bus(row.what, row.with_desktop_base, no_defaults);
    ASSERT_FALSE(fresh->address.empty());
    connection_ptr bus = connect_bus(fresh->address);
    ASSERT_TRUE(bus);
    for (const std::string& name : row.stored) {
      set_property(bus.get(), name, g_variant_new_string("/old/picture.png"));
    }
    std::set<std::string> created;
    if (row.single_workspace >= 0) {
      set_property(bus.get(), "/backdrop/single-workspace-mode",
                   g_variant_new_boolean(TRUE));
      set_property(bus.get(), "/backdrop/single-workspace-number",
                   g_variant_new_int32(row.single_workspace));
      created.insert(workspace_property(row.single_workspace, "last-image"));
    }
    const pid_t own = row.xfdesktop_runs ? start_xfdesktop(fresh->address) : 0;
    const std::map<std::string, std::string> before = backdrop(bus.get());
    const std::string picture = folder_of_one(row.what, colour) + "/only.png";
    const program_result run = run_in(
        folder_of(picture), {"DBUS_SESSION_BUS_ADDRESS=" + fresh->address,
                             "DISPLAY", "WAYLAND_DISPLAY=wayland-unreached"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
    const std::map<std::string, std::string> after = backdrop(bus.get());
    if (row.err == none_known) {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(run.status, 0);
      // Every last-image stored before, and the single workspace's, hold
      // the picture; nothing else changed.
      std::set<std::string> expected = created;
      for (const auto& [name, value] : before) {
        if (is_last_image(name)) expected.insert(name);
      }
      std::set<std::string> set_now;
      for (const auto& [name, value] : after) {
        if (is_last_image(name) && value == variant_text(picture)) {
          set_now.insert(name);
        } else {
          EXPECT_EQ(before.count(name) ? before.at(name) : "(none)", value)
              << name;
        }
      }
      EXPECT_EQ(set_now, expected);
    }
    if (own != 0) {
      EXPECT_TRUE(shows_colour(colour));
      end_process(own);
    }
  }
  xfdesktop_pid = start_xfdesktop();
}

// An output switched off (xrandr --off) keeps its connection but has no
// CRTC: xfdesktop draws nothing there, so it gets no keys, and the monitor
// still lit shows the picture. Needs two monitors (xorg.sh dual).
TEST(XfceMonitors, AnOutputSwitchedOffGetsNoKeys) {
  const std::vector<listed_monitor> both = listed_monitors();
  if (both.size() < 2) GTEST_SKIP() << "one monitor: none to switch off";
  const listed_monitor off = both.back();
  ASSERT_EQ(run_command({"xrandr", "--output", off.output, "--off"}).status, 0);
  const std::vector<listed_monitor> lit = listed_monitors();
  ASSERT_EQ(lit.size(), both.size() - 1);
  end_process(xfdesktop_pid);
  bus_ptr fresh = start_bus(
      {"XDG_CONFIG_HOME=" + make_test_dir("one output off"),
       "XDG_CONFIG_DIRS=" + make_test_dir("one output off, no defaults")},
      "", without_installed_desktop_base());
  ASSERT_FALSE(fresh->address.empty());
  connection_ptr bus = connect_bus(fresh->address);
  ASSERT_TRUE(bus);
  const pid_t own = start_xfdesktop(fresh->address);
  const std::map<std::string, std::string> before = backdrop(bus.get());
  const uint32_t colour = 0x30A0C0;
  const std::string picture =
      folder_of_one("one output off", colour) + "/only.png";

  const program_result run = run_in(
      folder_of(picture), {"DBUS_SESSION_BUS_ADDRESS=" + fresh->address});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::set<std::string> expected = read_properties(lit, workspaces);
  for (const auto& [name, value] : before) {
    if (is_last_image(name)) expected.insert(name);
  }
  std::set<std::string> set_now;
  for (const auto& [name, value] : backdrop(bus.get())) {
    if (is_last_image(name)) set_now.insert(name);
    EXPECT_EQ(name.find("/monitor" + off.output + "/"), std::string::npos)
        << name;
  }
  EXPECT_EQ(set_now, expected);
  EXPECT_TRUE(shows_colour_at(colour, lit[0].centre_x, lit[0].centre_y))
      << lit[0].output;
  end_process(own);
  EXPECT_EQ(run_command({"xrandr", "--output", off.output, "--auto",
                         "--right-of", lit.back().output})
                .status,
            0);
  EXPECT_EQ(listed_monitors().size(), both.size());
  xfdesktop_pid = start_xfdesktop();
}

// With --per-monitor each monitor's keys on every workspace get a picture of
// its own, in layout order (the leftmost the earliest of the last ones), and
// xfdesktop draws each on its monitor; fewer pictures than monitors repeat
// from the first, a picture that cannot be shown is passed over, and a
// hostile name reaches its monitor as it is. On Xvfb's one monitor, the
// plain run's picture; on xorg.sh's two monitors (side by side, and
// 2560x1440 beside 1920x1080), a picture each.
TEST(XfceMonitors, PerMonitorGivesEachMonitorItsOwnPicture) {
  std::vector<listed_monitor> monitors = listed_monitors();
  ASSERT_LE(monitors.size(), 2u) << "the rows are written for one or two";
  std::sort(monitors.begin(), monitors.end(),
            [](const listed_monitor& a, const listed_monitor& b) {
              return a.centre_x < b.centre_x;
            });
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
       {{"a.png", 0xD02011},
        {"b.png", 0x10C041},
        {"c.png", 0},
        {"d.png", 0x2040D1}},
       {"b.png", "d.png"},
       {"d.png"},
       "c.png"},
      {"a hostile name on one monitor",
       {{"a.png", 0x20A0A0}, {hostile, 0xA020A0}},
       {"a.png", hostile},
       {hostile},
       ""},
  };
  connection_ptr bus = connect_bus("");
  ASSERT_TRUE(bus);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir = make_test_dir(std::string("per monitor ") + r.what);
    std::map<std::string, uint32_t> colour;
    for (const picture& p : r.pictures) {
      if (p.rgb == 0) {
        make_broken_picture(dir + "/" + p.name, broken_picture::text);
      } else {
        make_picture(dir + "/" + p.name, p.rgb);
      }
      colour[p.name] = p.rgb;
    }
    const program_result result =
        run_program({dir, {"XDG_CURRENT_DESKTOP=XFCE"}, {"--per-monitor"}});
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
    const std::vector<std::string>& shown = two ? r.two : r.one;
    const std::map<std::string, std::string> stored = last_images(bus.get());
    for (size_t m = 0; m < monitors.size(); ++m) {
      for (const std::string& name :
           read_properties({monitors[m]}, workspaces)) {
        const auto found = stored.find(name);
        EXPECT_TRUE(found != stored.end() &&
                    found->second == variant_text(dir + "/" + shown[m]))
            << name << " holds "
            << (found == stored.end() ? "nothing" : found->second)
            << ", wanted " << shown[m];
      }
      EXPECT_TRUE(shows_colour_at(colour[shown[m]], monitors[m].centre_x,
                                  monitors[m].centre_y))
          << monitors[m].output;
    }
  }
}

// A window manager's bogus workspace count costs 64 workspaces' keys per
// monitor, not millions of D-Bus calls.
TEST(XfceWorkspaces, AnOversizedCountIsCappedAt64) {
  constexpr unsigned long oversized = 1000;
  bus_ptr fresh = start_fresh_profile("oversized count");
  ASSERT_FALSE(fresh->address.empty());
  connection_ptr bus = connect_bus(fresh->address);
  ASSERT_TRUE(bus);
  const std::map<std::string, std::string> before = backdrop(bus.get());
  // The session's xfdesktop would follow the count: it waits meanwhile.
  end_process(xfdesktop_pid);
  set_workspace_count(oversized);
  const std::string picture =
      folder_of_one("oversized", 0x406080) + "/only.png";
  const program_result run = run_in(
      folder_of(picture), {"DBUS_SESSION_BUS_ADDRESS=" + fresh->address});
  set_workspace_count(static_cast<unsigned long>(workspaces));
  xfdesktop_pid = start_xfdesktop();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, not_drawn);
  std::set<std::string> created;
  for (const auto& [name, value] : last_images(bus.get())) {
    if (before.count(name) == 0) created.insert(name);
  }
  EXPECT_EQ(created, read_properties(listed_monitors(), 64));
}

TEST(XfceDesktop, SetsEveryStoredLastImageAndKeepsTheUserStyle) {
  connection_ptr bus = connect_bus();
  ASSERT_TRUE(bus);
  // A monitor that is gone still has its property: it is set too, beside
  // the ones xfdesktop reads.
  const std::string gone = workspace_property(0, "last-image", "GONE-1");
  set_property(bus.get(), gone, g_variant_new_string("/old/picture.png"));
  const std::string style = workspace_property(2, "image-style");
  set_property(bus.get(), style, g_variant_new_int32(3));
  const std::map<std::string, std::string> before = backdrop(bus.get());

  uint32_t colour = 0;
  const std::string picture =
      make_pictures("stored profile", 3, 0x200000, colour);
  const program_result run = run_in(picture.substr(0, picture.rfind('/')));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  const std::map<std::string, std::string> after = backdrop(bus.get());
  for (const auto& [name, value] : before) {
    SCOPED_TRACE(name);
    ASSERT_EQ(after.count(name), 1u) << "lost";
    EXPECT_EQ(after.at(name),
              is_last_image(name) ? variant_text(picture) : value);
  }
  for (const std::string& name :
       read_properties(listed_monitors(), workspaces)) {
    EXPECT_EQ(after.count(name) ? after.at(name) : "(none)",
              variant_text(picture))
        << name;
  }
  EXPECT_EQ(after.count(gone), 1u);
  EXPECT_TRUE(shows_colour(colour));
}

// xfdesktop draws AVIF, HEIC and JPEG XL through GdkPixbuf where it has
// their loader; where it has none (JPEG XL on Debian 12) the picture is
// skipped with that said, and the PNG before it shown.
TEST(XfceDesktop, ShowsAvifHeicAndJxlWhereGdkPixbufHasTheirLoader) {
  const struct {
    const char* what;
    encoded_kind kind;
    const char* name;
    uint32_t rgb, before;
  } rows[] = {
      {"AVIF", encoded_kind::avif, "z.avif", 0xD04020, 0x205020},
      {"HEIC", encoded_kind::heic, "z.heic", 0x20A0D0, 0x306030},
      {"JPEG XL", encoded_kind::jxl, "z.JXL", 0xC0C020, 0x407040},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string dir =
        folder_of_one(std::string("extra ") + r.what, r.before);
    std::string why;
    ASSERT_TRUE(
        make_encoded_picture(dir + "/" + r.name, r.kind, 320, 240, r.rgb, why))
        << why;
    const bool shown = gdk_pixbuf_takes(mime_type_of(r.kind));
    const program_result run = run_in(dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, shown ? ""
                             : "folderwall: skipped " + std::string(r.name) +
                                   ": " + missing_loader_words(r.kind) + "\n");
    const uint32_t want = shown ? r.rgb : r.before;
    std::optional<uint32_t> seen;
    EXPECT_TRUE(wait_for(
        [&] { return near_encoded_colour(seen = root_centre(), want); },
        settle_time))
        << "screen centre is " << hex(seen) << ", not " << hex(want);
  }
}

TEST(XfceDesktop, XfdesktopSurvivesAFolderOf200Pictures) {
  uint32_t colour = 0;
  const std::string picture =
      make_pictures("two hundred", 200, 0x600000, colour);
  const program_result run = run_in(picture.substr(0, picture.rfind('/')));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(shows_colour(colour));
  // A burst of changes makes xfdesktop abort a moment later, not at once.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(xfdesktop_alive());
  EXPECT_EQ(hex(root_centre()), hex(colour));
}

// A system-wide xfce4-desktop channel that locks workspace1's picture for
// this user and leaves workspace0's writable.
std::string make_locked_config() {
  const std::string dirs = make_test_dir("locked system config");
  const std::string xml_dir = dirs + "/xfce4/xfconf/xfce-perchannel-xml";
  std::filesystem::create_directories(xml_dir);
  const passwd* user = getpwuid(getuid());
  write_bytes(
      xml_dir + "/xfce4-desktop.xml",
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<channel name=\"xfce4-desktop\" version=\"1.0\">\n"
                  " <property name=\"backdrop\" type=\"empty\">\n"
                  "  <property name=\"screen0\" type=\"empty\">\n"
                  "   <property name=\"monitorscreen\" type=\"empty\">\n"
                  "    <property name=\"workspace0\" type=\"empty\">\n"
                  "     <property name=\"last-image\" type=\"string\"\n"
                  "      value=\"/admin/free.png\"/>\n"
                  "    </property>\n"
                  "    <property name=\"workspace1\" type=\"empty\">\n"
                  "     <property name=\"last-image\" type=\"string\"\n"
                  "      value=\"/admin/locked.png\" locked=\"") +
          user->pw_name +
          "\"/>\n"
          "    </property>\n"
          "   </property>\n"
          "  </property>\n"
          " </property>\n"
          "</channel>\n");
  return dirs;
}

TEST(XfceRefusal, ReportsTheReasonAndChangesNothing) {
  const std::string settings = make_test_dir("second bus settings");
  bus_ptr locked = start_bus({"XDG_CONFIG_DIRS=" + make_locked_config(),
                              "XDG_CONFIG_HOME=" + settings + "/locked"});
  // A session bus without service folders: nothing starts xfconfd.
  const std::string empty = make_test_dir("no services");
  write_bytes(empty + "/bus.conf",
              "<busconfig>\n"
              " <type>session</type>\n"
              " <listen>unix:tmpdir=/tmp</listen>\n"
              " <auth>EXTERNAL</auth>\n"
              " <servicedir>" +
                  empty +
                  "</servicedir>\n"
                  " <policy context=\"default\">\n"
                  "  <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "  <allow eavesdrop=\"true\"/>\n"
                  "  <allow own=\"*\"/>\n"
                  " </policy>\n"
                  "</busconfig>\n");
  bus_ptr bare = start_bus({}, empty + "/bus.conf");
  ASSERT_FALSE(locked->address.empty());
  ASSERT_FALSE(bare->address.empty());

  struct refusal_case {
    const char* what;
    std::string bus_address;
    std::string line;  // the one line on stderr
    std::vector<std::string> env = {};
  };
  const refusal_case cases[] = {
      // XFCE was never asked: no refusal of its own.
      {"no DISPLAY: the monitors are unknown",
       locked->address,
       "folderwall: without DISPLAY, the monitors xfdesktop draws on are "
       "unknown; the wallpaper was not changed\n",
       {"DISPLAY"}},
      {"a locked property", locked->address,
       refused + std::string(
                     "the property "
                     "/backdrop/screen0/monitorscreen/workspace1/last-image of "
                     "channel xfce4-desktop is locked by the system "
                     "administrator\n")},
      {"xfconfd not installed on the bus", bare->address,
       "folderwall: xfconfd, which keeps XFCE's settings, is not running; the "
       "wallpaper was not changed\n"},
      {"no session bus", "unix:path=/nonexistent/folderwall-no-bus",
       "folderwall: cannot reach the desktop session's bus: run folderwall "
       "inside your desktop session\n"},
  };
  uint32_t colour = 0;
  const std::string picture = make_pictures("refused", 2, 0xA00000, colour);
  const std::string dir = picture.substr(0, picture.rfind('/'));
  connection_ptr session = connect_bus();
  ASSERT_TRUE(session);
  const std::map<std::string, std::string> before = backdrop(session.get());
  const std::optional<uint32_t> shown = root_centre();
  ASSERT_TRUE(shown);

  for (const refusal_case& row : cases) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> env = row.env;
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + row.bus_address);
    const program_result run = run_in(dir, env);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.line);
  }

  // The lock was seen before any change: workspace0 keeps its picture.
  if (connection_ptr bus = connect_bus(locked->address)) {
    std::map<std::string, std::string> images = last_images(bus.get());
    EXPECT_EQ(images[workspace_property(0, "last-image")], "'/admin/free.png'");
    EXPECT_EQ(images[workspace_property(1, "last-image")],
              "'/admin/locked.png'");
    EXPECT_EQ(images.count(workspace_property(2, "last-image")), 0u);
  }
  EXPECT_EQ(backdrop(session.get()), before) << "the session was touched";
  EXPECT_EQ(hex(root_centre()), hex(shown));
}

// Xlib's default handler ends the process with status 1 ("folder
// unreadable") when the connection drops; the program probes the monitors
// over X, through the cutting proxy.
TEST(XfceLostXConnection, EndsTheRunWhereverTheConnectionIsCut) {
  bus_ptr fresh = start_fresh_profile("cut profile");
  ASSERT_FALSE(fresh->address.empty());
  connection_ptr bus = connect_bus(fresh->address);
  ASSERT_TRUE(bus);
  uint32_t colour = 0;
  const std::string picture = make_pictures("cut", 1, 0x305070, colour);
  const std::string dir = picture.substr(0, picture.rfind('/'));
  const std::map<std::string, std::string> initial = backdrop(bus.get());
  expect_every_cut_ends_the_run(
      display_name, " to find the monitors",
      [&](const std::string& display) {
        return run_in(dir, {"DBUS_SESSION_BUS_ADDRESS=" + fresh->address,
                            "DISPLAY=" + display});
      },
      [&](bool cut) {
        if (cut) {
          EXPECT_EQ(backdrop(bus.get()), initial) << "stored after a cut";
          return;
        }
        // The uncut run created the properties: as fresh as before again.
        size_t created = 0;
        for (const auto& [name, value] : last_images(bus.get())) {
          created += initial.count(name) == 0;
        }
        EXPECT_EQ(created, static_cast<size_t>(workspaces));
        EXPECT_TRUE(
            call_xfconf(bus.get(), "ResetProperty",
                        g_variant_new("(ssb)", channel, "/backdrop", TRUE)));
        EXPECT_EQ(backdrop(bus.get()), initial);
      });
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const passwd* user = getpwuid(getuid());
  const char* home = getenv("HOME");
  const char* display = getenv("DISPLAY");
  const char* count = getenv("FOLDERWALL_XFCE_WORKSPACES");
  const char* xfdesktop = getenv("FOLDERWALL_XFDESKTOP_PID");
  std::error_code error;
  if (user == nullptr || home == nullptr ||
      std::filesystem::equivalent(home, user->pw_dir, error) ||
      display == nullptr || count == nullptr || xfdesktop == nullptr ||
      *xfdesktop == '\0') {
    fprintf(stderr, "run this under tests/linux/desktops/xfce.sh\n");
    return 2;
  }
  display_name = display;
  workspaces = atoi(count);
  xfdesktop_pid = atoi(xfdesktop);
  const int status = RUN_ALL_TESTS();
  // One this binary started in place of the session's.
  if (waitpid(xfdesktop_pid, nullptr, WNOHANG) == 0) end_process(xfdesktop_pid);
  remove_tree(std::filesystem::path(make_test_dir("")).parent_path());
  return status;
}
