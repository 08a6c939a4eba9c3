// The run's one deadline against peers that take the connection and never
// answer: a session bus socket that accepts and stays silent, desktop names
// on the real private bus whose owner drops every call, an xfconfd stand-in
// that answers each call late, and the real Xvfb under SIGSTOP (run under
// desktops/x11.sh, which gives the private bus and the server). The normal
// path against each real component is in that desktop's own tests.
#include "linux/support/deadline.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_test_support.h"
#include "linux/run_end.h"
#include "picture_support.h"

namespace {

using test_clock = std::chrono::steady_clock;

// The names whose stand-in owner never answers, and xfconfd's, which answers
// late in the rows that say so.
constexpr const char* silent_names[] = {
    "org.kde.plasmashell", "org.pcmanfm.PCManFM", "ca.desrt.dconf"};
constexpr char xfconf_name[] = "org.xfce.Xfconf";
// Owned by the stand-in too: the bodies of the Notify calls it drops.
constexpr char notifications_name[] = "org.freedesktop.Notifications";
std::mutex notified_mutex;
std::vector<std::string> notified_bodies;
// How late the xfconfd stand-in answers each call: within GIO's own 25 s
// per call, but seven calls take 10.5 s in all.
constexpr auto xfconf_delay = std::chrono::milliseconds(1500);
// The bound every hung row must keep (the deadline is 5 s), and when the
// runner gives up on a run that hangs.
constexpr double bound_seconds = 8.0;
constexpr char kill_after_seconds[] = "12";

std::string env_or(const char* name, const char* fallback) {
  const char* value = getenv(name);
  return value != nullptr ? value : fallback;
}

// A Unix socket that accepts every connection and never sends a byte.
struct silent_socket {
  std::string path;
  int fd = -1;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::vector<int> accepted;
};

void start_silent_socket(silent_socket& s, const std::string& path) {
  s.path = path;
  s.fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address),
            0);
  ASSERT_EQ(listen(s.fd, 64), 0);
  s.acceptor = std::thread([&s] {
    for (;;) {
      const int client = accept(s.fd, nullptr, nullptr);
      if (client < 0 || s.stopping) {
        if (client >= 0) close(client);
        return;
      }
      s.accepted.push_back(client);
    }
  });
}

void stop_silent_socket(silent_socket& s) {
  s.stopping = true;
  shutdown(s.fd, SHUT_RDWR);
  if (s.acceptor.joinable()) s.acceptor.join();
  for (int client : s.accepted) close(client);
  close(s.fd);
  unlink(s.path.c_str());
}

// What the xfconfd stand-in answers: three .../last-image properties, none
// locked, every set taken.
GVariant* xfconf_answer(const char* member) {
  const std::string member_name = member != nullptr ? member : "";
  if (member_name == "GetAllProperties") {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    for (int n = 0; n < 3; ++n) {
      const std::string name = "/backdrop/screen0/monitorscreen/workspace" +
                               std::to_string(n) + "/last-image";
      g_variant_builder_add(&properties, "{sv}", name.c_str(),
                            g_variant_new_string("/old.png"));
    }
    return g_variant_new("(a{sv})", &properties);
  }
  if (member_name == "IsPropertyLocked") return g_variant_new("(b)", FALSE);
  return g_variant_new("()");
}

// Drops every call to this connection, so that no reply ever comes; calls
// to xfconfd get their answer xfconf_delay later, and a notification's body
// is kept.
GDBusMessage* drop_calls(GDBusConnection* bus, GDBusMessage* message,
                         gboolean incoming, gpointer) {
  if (!incoming || g_dbus_message_get_message_type(message) !=
                       G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    return message;
  }
  GVariant* args = g_dbus_message_get_body(message);
  if (g_strcmp0(g_dbus_message_get_member(message), "Notify") == 0 &&
      args != nullptr &&
      g_variant_is_of_type(args, G_VARIANT_TYPE("(susssasa{sv}i)"))) {
    const char* body = nullptr;
    g_variant_get_child(args, 4, "&s", &body);
    const std::lock_guard<std::mutex> lock(notified_mutex);
    notified_bodies.emplace_back(body);
  }
  if (g_strcmp0(g_dbus_message_get_interface(message), xfconf_name) == 0) {
    GDBusMessage* reply = g_dbus_message_new_method_reply(message);
    g_dbus_message_set_body(reply,
                            xfconf_answer(g_dbus_message_get_member(message)));
    g_object_ref(bus);
    std::thread([bus, reply] {
      std::this_thread::sleep_for(xfconf_delay);
      g_dbus_connection_send_message(bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                     nullptr, nullptr);
      g_object_unref(reply);
      g_object_unref(bus);
    }).detach();
  }
  g_object_unref(message);
  return nullptr;
}

bool own_name(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  guint32 result = 0;
  if (reply != nullptr) {
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
  }
  return result == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
}

// Which peer a row's run meets.
enum class peer {
  silent_bus,      // DBUS_SESSION_BUS_ADDRESS names the silent socket
  silent_owner,    // the private bus, where the desktop's name never answers
  slow_xfconfd,    // the private bus, xfconfd answering each call late
  stopped_server,  // the real Xvfb, stopped
};

struct hang_row {
  const char* name;
  peer met;
  std::vector<std::string> env;
  std::vector<std::string> args;
  int status;
  // The desktop the row waits on until the deadline (at least 4.5 s), which
  // its one line names; nullptr for a row that ends before it.
  const char* waited_on;
};

// Every row ends within bound_seconds; a row that waits for the deadline
// ends after at least 4.5 s, with status 2 and the deadline's one line.
const hang_row hang_rows[] = {
    {"GNOME, silent bus",
     peer::silent_bus,
     {"XDG_CURRENT_DESKTOP=GNOME"},
     {},
     2,
     "GNOME"},
    {"KDE, silent bus",
     peer::silent_bus,
     {"XDG_CURRENT_DESKTOP=KDE"},
     {},
     2,
     "KDE Plasma"},
    {"XFCE, silent bus",
     peer::silent_bus,
     {"XDG_CURRENT_DESKTOP=XFCE"},
     {},
     2,
     "XFCE"},
    {"LXQt, silent bus",
     peer::silent_bus,
     {"XDG_CURRENT_DESKTOP=LXQt"},
     {},
     2,
     "LXQt"},
    {"Lubuntu, silent bus",
     peer::silent_bus,
     {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION=Lubuntu"},
     {},
     2,
     "Lubuntu"},
    {"GNOME --notify, silent bus",
     peer::silent_bus,
     {"XDG_CURRENT_DESKTOP=GNOME"},
     {"--notify"},
     2,
     "GNOME"},
    // Needs no bus at all: only the notification's own second is spent.
    {"--notify without a desktop, silent bus",
     peer::silent_bus,
     {"XDG_CURRENT_DESKTOP=Unknown"},
     {"--notify"},
     4,
     nullptr},
    // The notification says it too: the stand-in keeps its body.
    {"KDE --notify, plasmashell never answers",
     peer::silent_owner,
     {"XDG_CURRENT_DESKTOP=KDE"},
     {"--notify"},
     2,
     "KDE Plasma"},
    {"GNOME --notify, dconf-service never answers",
     peer::silent_owner,
     {"XDG_CURRENT_DESKTOP=GNOME"},
     {"--notify"},
     2,
     "GNOME"},
    {"GNOME, dconf-service never answers",
     peer::silent_owner,
     {"XDG_CURRENT_DESKTOP=GNOME"},
     {},
     2,
     "GNOME"},
    {"MATE, dconf-service never answers",
     peer::silent_owner,
     {"XDG_CURRENT_DESKTOP=MATE"},
     {},
     2,
     "MATE"},
    {"KDE, plasmashell never answers",
     peer::silent_owner,
     {"XDG_CURRENT_DESKTOP=KDE"},
     {},
     2,
     "KDE Plasma"},
    {"LXQt, pcmanfm-qt never answers",
     peer::silent_owner,
     {"XDG_CURRENT_DESKTOP=LXQt"},
     {},
     2,
     "LXQt"},
    {"Lubuntu, pcmanfm-qt never answers",
     peer::silent_owner,
     {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION=Lubuntu"},
     {},
     2,
     "Lubuntu"},
    {"XFCE, xfconfd answers each call after 1.5 s",
     peer::slow_xfconfd,
     {"XDG_CURRENT_DESKTOP=XFCE"},
     {},
     2,
     "XFCE"},
    {"bare X11, X server stopped",
     peer::stopped_server,
     {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"},
     {},
     2,
     "X11"},
    {"LXDE, X server stopped",
     peer::stopped_server,
     {"XDG_CURRENT_DESKTOP=LXDE"},
     {},
     2,
     "LXDE"},
};

// Continues the X server however the test ends.
struct server_stopped {
  explicit server_stopped(pid_t server) : pid(server) { kill(pid, SIGSTOP); }
  ~server_stopped() { kill(pid, SIGCONT); }
  pid_t pid;
};

struct timed_result {
  program_result result;
  double seconds;
};

// Runs the program with the row's environment, killed if it outlives
// kill_after_seconds, and times it.
timed_result run_timed(const hang_row& row, const std::string& folder,
                       const std::string& silent_bus) {
  std::vector<std::string> argv{"env"};
  for (const std::string& change : row.env) {
    if (change.find('=') == std::string::npos) {
      argv.insert(argv.end(), {"-u", change});
    } else {
      argv.push_back(change);
    }
  }
  if (row.met == peer::silent_bus) {
    argv.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + silent_bus);
  }
  argv.insert(argv.end(), {"timeout", "-s", "KILL", kill_after_seconds,
                           env_or("FOLDERWALL_PROGRAM", "folderwall")});
  argv.insert(argv.end(), row.args.begin(), row.args.end());
  const auto started = test_clock::now();
  program_result result = run_command(argv, folder);
  const std::chrono::duration<double> took = test_clock::now() - started;
  return {result, took.count()};
}

// Every row at once (each waits seconds on its peer), with the stand-ins up
// and the server stopped for the whole of it; then each row's checks.
TEST(Deadline, EveryHungPeerEndsTheRunInTime) {
  const std::string folder = make_test_dir("hung");
  make_picture(folder + "/a.png", 0x3366cc);

  silent_socket silent;
  start_silent_socket(silent, env_or("TMPDIR", "/tmp") + "/silent-bus");
  GError* error = nullptr;
  GDBusConnection* stand_in = g_dbus_connection_new_for_address_sync(
      env_or("DBUS_SESSION_BUS_ADDRESS", "").c_str(),
      static_cast<GDBusConnectionFlags>(
          G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(stand_in, nullptr) << (error ? error->message : "");
  g_dbus_connection_add_filter(stand_in, drop_calls, nullptr, nullptr);
  for (const char* name : silent_names) ASSERT_TRUE(own_name(stand_in, name));
  ASSERT_TRUE(own_name(stand_in, xfconf_name));
  ASSERT_TRUE(own_name(stand_in, notifications_name));

  std::vector<std::future<timed_result>> runs;
  {
    const server_stopped stopped(
        static_cast<pid_t>(std::stol(env_or("FOLDERWALL_XVFB_PID", "0"))));
    // Another server answering on the same display number (one started
    // where /tmp and its lock files are not ours) would make the X rows
    // meet a live server.
    const program_result probe =
        run_command({"timeout", "1", "xprop", "-root", "_NET_SUPPORTED"});
    EXPECT_EQ(probe.status, 124)
        << "DISPLAY answers while its Xvfb is stopped: another X server "
           "shares the display number, so the X rows cannot be trusted";
    for (const hang_row& row : hang_rows) {
      runs.push_back(std::async(std::launch::async, [&row, &folder, &silent] {
        return run_timed(row, folder, silent.path);
      }));
    }
    for (auto& run : runs) run.wait();
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const hang_row& row = hang_rows[i];
    const timed_result run = runs[i].get();
    EXPECT_EQ(run.result.status, row.status)
        << row.name << "\nstderr: " << run.result.err;
    EXPECT_LT(run.seconds, bound_seconds) << row.name;
    if (row.waited_on != nullptr) {
      EXPECT_GE(run.seconds, 4.5) << row.name;
      // It did not answer, which is no refusal.
      EXPECT_EQ(run.result.err, "folderwall: " + std::string(row.waited_on) +
                                    " did not answer within 5 s; the "
                                    "wallpaper was not changed\n")
          << row.name;
    }
    if (row.met == peer::silent_owner && !row.args.empty() &&
        row.args[0] == "--notify") {
      const std::string body = std::string(row.waited_on) +
                               " did not answer within 5 s\nFolder: " + folder;
      const std::lock_guard<std::mutex> lock(notified_mutex);
      EXPECT_EQ(
          std::count(notified_bodies.begin(), notified_bodies.end(), body), 1)
          << row.name;
    }
    printf("%-45s %.2f s, status %d\n", row.name, run.seconds,
           run.result.status);
  }
  g_object_unref(stand_in);
  stop_silent_socket(silent);
}

// The deadline counts the waits on the desktop, not the time between them,
// when the run checks its next picture (a large PNG's stream inflated):
// two short waits 5.5 s apart end the run neither by the timer nor by the
// thread.
TEST(Deadline, TimeBetweenWaitsIsNotCounted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool notifying : {false, true}) {
    SCOPED_TRACE(notifying ? "kept by a thread" : "kept by a timer");
    EXPECT_EXIT(
        {
          enable_run_deadline(notifying);
          { const desktop_wait first("X11"); }
          std::this_thread::sleep_for(std::chrono::milliseconds(5500));
          {
            const desktop_wait second("X11");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
          }
          _exit(0);
        },
        testing::ExitedWithCode(0), "^$");
  }
}

}  // namespace
